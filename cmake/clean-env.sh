#!/usr/bin/env bash
# Runs a step of the release (the shipped DLL's sub-builds, the package)
# in an environment of its own, so that its output does not depend on the
# builder's. The toolchain reads more from the environment than it shows:
# clang takes include folders from CPATH, C_INCLUDE_PATH and
# CPLUS_INCLUDE_PATH, library folders from LIBRARY_PATH, a date from
# SOURCE_DATE_EPOCH and options from CCC_OVERRIDE_OPTIONS, and records them
# in the PDB; lld takes options from LINK and _LINK_, library folders from
# LIB; CMake takes CFLAGS, CXXFLAGS and LDFLAGS when it configures; zip
# takes options from ZIPOPT; file modes follow the umask, zip's times TZ.
# So everything is dropped but PATH (the tools are Debian's, by absolute
# path where it matters) and make's own variables (the job server of a
# parallel build); the locale is C, the time zone UTC, the umask 022.
#   clean-env.sh COMMAND ARGS...
set -euo pipefail
keep=(PATH="$PATH")
for name in MAKEFLAGS MFLAGS MAKELEVEL; do
  [ -n "${!name+set}" ] && keep+=("$name=${!name}")
done
umask 022
exec env -i "${keep[@]}" LC_ALL=C TZ=UTC "$@"
