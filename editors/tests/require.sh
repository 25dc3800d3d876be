# Sourced by the editor and package tests: a tool that is not installed
# skips the test on a developer's machine and fails it in CI.

# The programs a test starts write files of at most TREMIC_TEST_FILE_LIMIT_MB
# (set by the build; bash counts in KiB): a run that loops while writing
# stops there instead of filling the disk.
if [ -n "${TREMIC_TEST_FILE_LIMIT_MB:-}" ]; then
  file_limit=$((TREMIC_TEST_FILE_LIMIT_MB * 1024))
  if [ "$(ulimit -S -f)" = unlimited ] || [ "$(ulimit -S -f)" -gt "$file_limit" ]; then
    ulimit -S -f "$file_limit"
  fi
fi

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

# A temporary folder in $work, removed when the script ends, failed or not
# (kept, and named on standard error, with TREMIC_KEEP_TEST_FILES set).
make_work_folder() {
  work=$(mktemp -d)
  if [ -n "${TREMIC_KEEP_TEST_FILES:-}" ]; then
    trap 'echo "kept $work" >&2' EXIT
  else
    trap 'rm -rf "$work"' EXIT
  fi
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
