#!/bin/sh
# Fails when the node library exports anything but its entry point and the
# task thread pool classes.
lib="$1"
unexpected=$(nm -D --defined-only "$lib" | awk '{print $3}' | c++filt |
  grep -v -E '^ChiNodeEntry$' |
  grep -v -E '^(vtable for )?(TPriority|FunctionWrapper|MyTask|TPriorityQueue|ThreadSafeDeQueue|LivedThreadBase|StableThread|VariableThread|GroupOverview|IThreadVisitor|ThreadPool)(::|<| |$)')
if [ -n "$unexpected" ]; then
  echo "unexpected exports:"
  echo "$unexpected"
  exit 1
fi
nm -D --defined-only "$lib" | grep -q ' T ChiNodeEntry$' || { echo "ChiNodeEntry is not exported"; exit 1; }
nm -D --defined-only "$lib" | c++filt | grep -q 'ThreadPool::Flush()' || { echo "ThreadPool is not exported"; exit 1; }
