#!/usr/bin/env bash
# Compiler launcher of the shipped DLL: runs the compiler from the source
# tree with every path below it written relative to it. CodeView records the
# compiler's command line in each object and so in the PDB; this way it
# names neither the checkout's folder nor the build folder, and builds from
# any two folders give the same PDB and DLL.
#   compile-in-source-tree.sh SOURCE_DIR COMPILER ARGS...
set -euo pipefail
root="$1"
shift
build="$PWD"
args=()
output=0
object_name=""
for arg in "$@"; do
  if [ "$output" -eq 1 ]; then
    # The object file stays in the build folder. CodeView names it in the
    # object (S_OBJNAME): by the path relative to the build folder, which is
    # the same in every build, not by the absolute one given to -o.
    case "$arg" in /*) ;; *) object_name="-object-file-name=$arg"; arg="$build/$arg" ;; esac
    output=0
  elif [ "$arg" = "-o" ]; then
    output=1
  else
    case "$arg" in
      "$root"/*) arg="${arg#"$root"/}" ;;
      -I"$root"/*) arg="-I${arg#-I"$root"/}" ;;
    esac
  fi
  args+=("$arg")
done
[ -n "$object_name" ] && args+=("$object_name")
cd "$root"
exec "${args[@]}"
