// Benchmark is added here.
