#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over the program's C++ sources (src/, apps/). By default
# it checks the files changed against main, committed or not; --all checks every file, as CI does. Any
# finding fails the run.
#
#   scripts/tidy.sh [--all] [-j JOBS] [FILE...]
#
# It only configures a build directory of its own (build-tidy) for the compile commands; nothing is
# built. A changed header is checked through the source file of the same name next to it.
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
jobs="${TIDY_JOBS:-2}"
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --all) all=1 ;;
    -j) jobs="$2"; shift ;;
    -j*) jobs="${1#-j}" ;;
    *) files+=("$1") ;;
  esac
  shift
done

scripts/install-deps.sh
build=build-tidy
cmake -S . -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

if [ "$all" -eq 1 ]; then
  mapfile -t files < <(git ls-files 'src/*.cpp' 'apps/*.cpp')
elif [ ${#files[@]} -eq 0 ]; then
  base=$(git merge-base HEAD main 2>/dev/null || git rev-list --max-parents=0 HEAD)
  mapfile -t changed < <({ git diff --name-only "$base" -- src apps; git ls-files --others --exclude-standard src apps; } | sort -u)
  for f in "${changed[@]}"; do
    [ -f "$f" ] || continue
    case "$f" in
      *.cpp) files+=("$f") ;;
      *.h) [ -f "${f%.h}.cpp" ] && files+=("${f%.h}.cpp") ;;
    esac
  done
  mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u | sed '/^$/d')
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no changed source files"
  exit 0
fi
echo "tidy: ${#files[@]} files, $jobs jobs"
# run-clang-tidy takes patterns: anchor each path so that one file never matches another.
patterns=()
for f in "${files[@]}"; do patterns+=("$PWD/$(printf '%s' "$f" | sed 's/[.[\*^$()+?{|]/\\&/g')\$"); done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The build's GCC warning flags that clang does not know are not findings.
status=0
run-clang-tidy -p "$build" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option "${patterns[@]}" \
  >"$log" 2>&1 || status=$?
sed 's/\x1b\[[0-9;]*m//g' "$log" |
  grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^clang-tidy-[0-9]+ ' || true
if [ "$status" -ne 0 ]; then
  echo "tidy: findings above (or a file clang could not parse)" >&2
  exit 1
fi
echo "tidy: clean"
