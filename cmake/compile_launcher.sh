#!/bin/sh
# Runs every compile (cmake/TolvikOptions.cmake): <ccache> <compiler> <arguments...>.
# A precompiled header is written fresh, and beside it a .sum of everything it was made from, which
# ccache hashes in its place (pch_external_checksum): GCC never writes the same .gch twice and
# clang's .pch names the folder it was made in, so units keyed on the header's bytes would share
# nothing with a clone or an older build that compiled its own.
# The old header goes first, or ccache would count it among the new one's inputs.
# Clang's precompiled header comes in through -Xclang arguments, whose paths ccache hashes as
# written; those inside the build folder are made relative to it, as ccache does for the others.
case " $* " in
  *" -Xclang "*)
    count=$# prev=
    for arg in "$@"; do
      if [ "$prev" = -Xclang ]; then
        case $arg in "$PWD"/*) arg=${arg#"$PWD"/} ;; esac
      fi
      set -- "$@" "$arg"
      prev=$arg
    done
    shift "$count" ;;
esac
out= dep= prev=
for arg in "$@"; do
  case $prev in
    -o) out=$arg ;;
    -MF) dep=$arg ;;
  esac
  prev=$arg
done
case $out in
  *.gch|*.pch) ;;
  # The header check's precompiled tiers are written as objects: the same rule holds for them,
  # since some hold project headers (a copy from another clone would name that clone's files).
  *.pch.cpp.o) CCACHE_DISABLE=1; export CCACHE_DISABLE; exec "$@" ;;
esac
# A unit compiled for its errors only (the header check's) writes no object: an empty one stands
# in for it, so the build knows the unit is done.
case " $* " in
  *" -fsyntax-only "*) "$@" || exit; exec touch "$out" ;;
esac
case $out in
  *.gch|*.pch) ;;
  *) exec "$@" ;;
esac
# Clang knows a header by its path: a precompiled header made in another clone names that clone's
# copies of the project headers in it (the layers' and the tests' headers hold some), so a unit
# that includes one of them again reads a second file and redefines all it declares. Clang's headers are therefore always compiled in their own
# folder, never taken from the cache (hashing the folder does nothing without -g); the units
# built on them still share through the sum.
case $out in
  *.pch) CCACHE_DISABLE=1; export CCACHE_DISABLE ;;
esac
rm -f "$out" "$out.sum"
"$@" || exit
# Without an interpreter no sum is written, and ccache hashes the header itself.
python=${TOLVIK_PCH_PYTHON:-$(command -v python3)} || exit 0
exec "$python" -S "$(dirname "$0")/pch_sum.py" "$out" "$dep" "$@"
