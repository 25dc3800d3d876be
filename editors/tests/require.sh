# Sourced by the editor and package tests: a tool that is not installed
# skips the test on a developer's machine and fails it in CI.
require_tool() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [ -n "${CI:-}" ]; then
      echo "FAIL: $tool is not installed (.ci/run installs it)" >&2
      exit 1
    fi
    echo "SKIP: $tool is not installed" >&2
    exit 77
  done
}
