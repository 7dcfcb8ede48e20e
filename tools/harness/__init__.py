"""Real-process harness for the end-to-end tests, the demo and the soak."""
