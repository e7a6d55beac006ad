// The hub's fleet as a Rust programmer would write it first: Arc<RwLock<Vec<Agent>>> with String
// fields, a snapshot being a clone under the read lock. Measured the way the C++ benchmark binary
// measures (bench/hub_state_bench.cpp), so bench/scale.sh can put the figures side by side:
//   rust_fleet time register|snapshot short|long COUNT      ns per agent over repeated rounds
//   rust_fleet one-build register|snapshot short|long COUNT faults and peak bytes per agent
use std::sync::{Arc, RwLock};
use std::time::{Duration, Instant};

// Keeps the optimiser from dropping work whose result nothing reads, as std::hint::black_box
// does; that one needs Rust 1.66, and Debian 12's cargo brings 1.63.
fn black_box<T>(value: T) -> T {
    // SAFETY: `value` is read once, as a copy of its bytes, and then forgotten, so it is dropped
    // once, through the copy returned.
    unsafe {
        let copy = std::ptr::read_volatile(&value);
        std::mem::forget(value);
        copy
    }
}

const STATUS: &str = "Active - Monitoring Local State";
const ID: &str = "agent_bench_01";
const SHORT_NAME: &str = "Benchmark Sentinel";
const LONG_NAME: &str = "Benchmark Sentinel with a forty-eight byte name.";

#[derive(Clone)]
#[allow(dead_code)]
struct Agent {
    id: String,
    name: String,
    status: String,
    footprint_bytes: u64,
    kind: u8,
}

type Fleet = Arc<RwLock<Vec<Agent>>>;

fn register(fleet: &Fleet, id: &str, name: &str) {
    let mut agents = fleet.write().unwrap();
    agents.push(Agent {
        id: id.to_owned(),
        name: name.to_owned(),
        status: STATUS.to_owned(),
        footprint_bytes: 90_000,
        kind: 1,
    });
}

fn snapshot(fleet: &Fleet) -> Vec<Agent> {
    fleet.read().unwrap().clone()
}

fn fill(fleet: &Fleet, count: usize, name: &str) {
    for _ in 0..count {
        register(fleet, ID, name);
    }
}

// Minor page faults so far: the tenth field after the command name in /proc/self/stat.
fn minor_page_faults() -> u64 {
    let stat = std::fs::read_to_string("/proc/self/stat").unwrap();
    let after_name = &stat[stat.rfind(')').unwrap() + 2..];
    after_name.split(' ').nth(7).unwrap().parse().unwrap()
}

fn status_kib(field: &str) -> i64 {
    let status = std::fs::read_to_string("/proc/self/status").unwrap();
    for line in status.lines() {
        if let Some(rest) = line.strip_prefix(field) {
            return rest.trim().trim_end_matches(" kB").trim().parse().unwrap();
        }
    }
    0
}

struct Measure {
    faults_before: u64,
    rss_before_kib: i64,
}

impl Measure {
    fn start() -> Measure {
        let faults_before = minor_page_faults();
        std::fs::write("/proc/self/clear_refs", "5").unwrap();
        Measure { faults_before, rss_before_kib: status_kib("VmRSS:") }
    }
    fn print(&self, agents: usize) {
        let faults = (minor_page_faults() - self.faults_before) as f64 / agents as f64;
        let peak = (status_kib("VmHWM:") - self.rss_before_kib) as f64 * 1024.0 / agents as f64;
        println!("faults_per_agent={:.4} peak_bytes_per_agent={:.1}", faults, peak);
    }
}

// Runs `rounds` rounds of the operation and returns the time they took.
fn timed_rounds(op: &str, name: &str, count: usize, rounds: u64) -> Duration {
    if op == "register" {
        let start = Instant::now();
        for _ in 0..rounds {
            let fleet: Fleet = Arc::new(RwLock::new(Vec::new()));
            fill(&fleet, count, name);
            black_box(&fleet);
        }
        start.elapsed()
    } else {
        let fleet: Fleet = Arc::new(RwLock::new(Vec::new()));
        fill(&fleet, count, name);
        let start = Instant::now();
        for _ in 0..rounds {
            black_box(snapshot(&fleet).len());
        }
        start.elapsed()
    }
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if args.len() != 5 {
        eprintln!("usage: rust_fleet time|one-build register|snapshot short|long COUNT");
        std::process::exit(2);
    }
    let (mode, op) = (args[1].as_str(), args[2].as_str());
    let name = if args[3] == "long" { LONG_NAME } else { SHORT_NAME };
    let count: usize = args[4].parse().unwrap();

    if mode == "one-build" {
        if op == "register" {
            let measure = Measure::start();
            let fleet: Fleet = Arc::new(RwLock::new(Vec::new()));
            fill(&fleet, count, name);
            measure.print(count);
            black_box(&fleet);
        } else {
            let fleet: Fleet = Arc::new(RwLock::new(Vec::new()));
            fill(&fleet, count, name);
            let measure = Measure::start();
            let copy = snapshot(&fleet);
            measure.print(count);
            black_box(copy.len());
        }
        return;
    }

    // As Google Benchmark does: more rounds until they take at least half a second; the last
    // batch gives the figure.
    let mut rounds: u64 = 1;
    loop {
        let took = timed_rounds(op, name, count, rounds);
        if took >= Duration::from_millis(500) || rounds >= 1_000_000_000 {
            let per_agent = took.as_secs_f64() * 1e9 / rounds as f64 / count as f64;
            println!("per_agent_ns={:.1}", per_agent);
            return;
        }
        let scale = if took.as_secs_f64() > 0.0 { 0.55 / took.as_secs_f64() } else { 10.0 };
        rounds = ((rounds as f64) * scale.clamp(1.5, 10.0)).ceil() as u64;
    }
}
