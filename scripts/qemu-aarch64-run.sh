#!/bin/sh
# ctest's emulator for the aarch64 preset: qemu-aarch64 QEMU PROGRAM ARGS...
# A program that starts itself again (GoogleTest's threadsafe death tests exec
# their own argv[0]) would hand an arm64 file to the build machine's kernel,
# which runs it only with a binfmt registration we cannot count on. So the
# program sees a small launcher as its argv[0], and its new process is
# emulated too.
set -eu
qemu=$1
program=$2
shift 2
launcher="$program.qemu"
if [ ! -x "$launcher" ]; then
  tmp=$(mktemp "$launcher.XXXXXX")
  printf '#!/bin/sh\nexec "%s" -0 "$0" "%s" "$@"\n' "$qemu" "$program" > "$tmp"
  chmod +x "$tmp"
  mv -f "$tmp" "$launcher"
fi
exec "$qemu" -0 "$launcher" "$program" "$@"
