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

# A temporary folder in $work, removed when the script ends.
make_work_folder() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# Moves into a new work folder holding src/ with the faulty source, the file
# it includes and the keyword file.
enter_faulty_sources() {
  make_work_folder
  mkdir "$work/src"
  cp "$here"/quickfix/PUMPERR.TME "$here"/quickfix/ERRDEFS.TMC "$here"/quickfix/NOEND.TME "$work/src"/
  cp "$TREMIC_SOURCE_DIR/translator/examples/KALDO.OVL" "$work/src"/
  cd "$work"
}
