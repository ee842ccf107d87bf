#pragma once
// KivWaitPoint: a named moment on a node thread that nothing outside the node
// could otherwise see (a thread about to wait on a condition, a wait that ran
// out), reported to whoever observes it off the phone. The stand-in
// framework (libkivfw-sim.so) defines the observer, so that tests order
// their steps by what the node did instead of by the text of a log line. No
// library on a phone defines it: the weak reference stays null and a point
// costs one test of it. Points are taken only on paths that are about to
// block or have just given up, never on the request path's common case.
//
// A point reached with a mutex held is reported before that mutex is given
// back; whoever needs the mutex next comes after the wait has begun.
extern "C" __attribute__((weak, visibility("default"))) void KivSimReachedWaitPoint(const char* point);

inline void KivWaitPoint(const char* point)
{
    if (KivSimReachedWaitPoint != nullptr) {
        KivSimReachedWaitPoint(point);
    }
}
