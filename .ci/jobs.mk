# CI's jobs and what each waits for; .ci/run runs them two at a time (make -j 2 --keep-going
# --output-sync), after writing build-ci-logs/table.mk from the table of targets (tools/targets.py
# jobs): TARGETS, longest first, and those Zig builds (ZIG_TARGETS); the targets that play a part
# (README_TARGET, DEB_TARGET, WINE_TARGET); the jobs the table's builds name (BUILD_JOBS), each of
# which must be one here; and the Debian suites of the README's commands other than the one its
# target's job runs (OTHER_SUITES). Each job runs through .ci/job, which logs it and times it.
include build-ci-logs/table.mk

FUZZ_SECONDS ?= 30
job := .ci/job

targets := $(TARGETS:%=target/%)
runtimes := $(ZIG_TARGETS:%=zig-runtime/%)
# The jobs that build this machine's builds (.ci/build-job): a build's row may name only one of them.
build_jobs := clang asan tsan valgrind fuzz bench
independent := lock-model checks $(OTHER_SUITES:%=fresh-debian/%) $(filter-out bench,$(build_jobs))
$(foreach build_job,$(BUILD_JOBS),$(if $(filter $(build_job),$(build_jobs)),,$(error a build of targets.toml names the job $(build_job), which is no job of .ci/jobs.mk that builds)))
# make starts them in this order: the longest first, so that the two cores stay busy to the end (the
# first target's job, then the lock's model, then the other targets', whose emulated runs are the
# longest, then the rest).
all: $(firstword $(targets)) lock-model $(targets) $(independent) bench figures
.PHONY: all figures bench $(independent) $(targets) $(runtimes)

# Each target: its workflow and every check that applies to it (.ci/target-job); a Zig target's
# after Zig's runtime libraries for it are in Zig's cache (.ci/zig-runtime), which a job of its own
# makes, so that the two cores are never asked to do more than two things at once.
$(targets): target/%:
	@$(job) target/$* .ci/target-job $*
$(foreach target,$(ZIG_TARGETS),$(eval target/$(target): zig-runtime/$(target)))
$(runtimes): zig-runtime/%:
	@$(job) zig-runtime/$* .ci/zig-runtime $*

lock-model:
	@$(job) $@ tools/check-lock-model.sh
# The checks themselves, each on the faults it must find, planted in fixtures and scratch copies of
# the tree (tests/checks, one file a check; each test stopped after 120 s).
checks:
	@$(job) $@ bats --timing tests/checks
# The README's commands on a fresh root of each Debian suite it names but the one its target's job
# runs.
$(OTHER_SUITES:%=fresh-debian/%): fresh-debian/%:
	@$(job) $@ tools/check-fresh-debian.sh $*
# The builds of this machine, each in the job its row names (.ci/build-job): their workflows, and
# clang-tidy, valgrind and the benchmarks' quick run on them.
$(filter-out bench,$(build_jobs)):
	@$(job) $@ env KESTRAVON_FUZZ_SECONDS=$(FUZZ_SECONDS) .ci/build-job $@

# Every benchmark script and program once, in its quick mode: the start-up one reads the .deb
# target's build and package, the lock-wait one runs in the Wine target's build too.
bench: target/$(DEB_TARGET) target/$(WINE_TARGET)
	@$(job) $@ .ci/build-job $@

# Last: no table in doc/benchmarks.md measured a file that is no longer the same bytes, as the
# targets' jobs and the benchmarks' quick run made them.
figures: $(targets) bench
	@$(job) $@ tools/check-figures.sh
