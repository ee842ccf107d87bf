#pragma once
// Lets a pool user look at each worker thread without knowing its kind; each
// thread calls the operation for its own kind, so no type query is needed.
//
// The pool calls it under its stable-thread mutex: an implementation must not
// call back into the same pool.
#include "platform/KivExport.h"

class StableThread;
class VariableThread;

class KIV_EXPORT IThreadVisitor {
public:
    virtual ~IThreadVisitor() = default;
    // Borrowed for the duration of the call.
    virtual void OnStableThread(StableThread* thread)     = 0;
    virtual void OnVariableThread(VariableThread* thread) = 0;
};
