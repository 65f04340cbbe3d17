# Shared by the packaging tests: failures are counted and reported at the
# end, so one run shows every broken case, not just the first.
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Exits with ctest's skip code when a tool the test needs is not installed.
need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (scripts/bootstrap.sh test installs it)"
      exit 77
    fi
  done
}

# A scratch directory removed when the test ends.
scratch() {
  scratch_dir=$(mktemp -d "${TMPDIR:-/tmp}/krawls-packaging.XXXXXX")
  trap 'rm -rf "$scratch_dir"' EXIT
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
