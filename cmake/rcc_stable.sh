#!/bin/sh
# rcc whose output is the same in every clone, so the compiler cache shares the generated units:
# every file's time is fixed (nothing reads a resource's time), and the source and build folders
# in the comments naming each file are written as tokens.
# usage: rcc_stable.sh <rcc> <source root> <build root> <rcc arguments...>
rcc=$1 src=$2 build=$3
shift 3
out= prev=
for arg in "$@"; do
  case $prev in -o|--output) out=$arg ;; esac
  case $arg in --output=*) out=${arg#--output=} ;; esac
  prev=$arg
done
QT_RCC_SOURCE_DATE_OVERRIDE=1 "$rcc" "$@" || exit
case $out in
  *.cpp) sed -i -e "s|^\( *\)// $build/|\1// <build>/|" -e "s|^\( *\)// $src/|\1// <source>/|" "$out" ;;
esac
