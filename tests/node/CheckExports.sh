#!/bin/sh
# CheckExports.sh LIBRARY MAP
# Fails when the node library exports a symbol that none of the map's global
# patterns names (matched as the linker matches them: shell patterns over
# mangled names), or when the entry point or the pool is missing.
set -eu
lib="$1"
map="$2"

# The map's global patterns: comments dropped, then what stands between
# "global:" and "local:", one pattern a line.
patterns=$(tr '\n' ' ' <"$map" | sed -e 's#/\*\([^*]\|\*[^/]\)*\*/##g' -e 's#.*global:##' -e 's#local:.*##' |
  tr ';' '\n' | tr -d ' \t')
if [ -z "$patterns" ] || printf '%s\n' "$patterns" | grep -q -e extern -e '"'; then
  echo "$map: expected plain mangled patterns between global: and local:"
  exit 1
fi

set -f # the patterns are for case, not for the file system
unexpected=""
for symbol in $(nm -D --defined-only "$lib" | awk '{print $3}'); do
  named=no
  for pattern in $patterns; do
    case "$symbol" in
    $pattern)
      named=yes
      break
      ;;
    esac
  done
  [ "$named" = yes ] || unexpected="$unexpected $symbol"
done
if [ -n "$unexpected" ]; then
  echo "exports the map does not name:"
  printf '%s\n' $unexpected | c++filt
  exit 1
fi
nm -D --defined-only "$lib" | grep -q ' T ChiNodeEntry$' || { echo "ChiNodeEntry is not exported"; exit 1; }
nm -D --defined-only "$lib" | c++filt | grep -q 'ThreadPool::Flush()' || { echo "ThreadPool is not exported"; exit 1; }
