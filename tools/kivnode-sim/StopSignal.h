#pragma once
// Ctrl-C during a session: the handler only raises a flag; the session
// driver looks at it before each frame, stops there and finishes in order
// (streams off, nodes destroyed), so that the summary and every output file
// still get what the session had. Async-signal-safe: one lock-free atomic.
namespace KivNodeSim {

class StopSignal {
public:
    // Installs the SIGINT handler (once per process) and lowers the flag.
    static void Install();
    static bool Requested();
    static void Request(); // what the handler does; tests and other stops may call it too
};

} // namespace KivNodeSim
