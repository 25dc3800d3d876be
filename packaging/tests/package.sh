#!/usr/bin/env bash
# cpack builds tremic-tools_VERSION_ARCH.deb; extracted into a temporary
# root, its kaldo translates the example from an empty folder with the
# packaged KALDO.OVL, as the kaldo of the build does; lintian finds no error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$TREMIC_SOURCE_DIR/editors/tests/require.sh"
require_tool cpack dpkg-deb dpkg-shlibdeps lintian

make_work_folder
export TMPDIR="$work"  # lintian's own temporary files go with the folder
(cd "$TREMIC_BUILD_DIR" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/pkg/tremic-tools_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single tremic-tools_VERSION_ARCH.deb"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends

fail=0
check() {  # check TEXT CONDITION...: reports one result
  local text=$1
  shift
  if "$@"; then echo "ok    $text"; else echo "FAIL  $text"; fail=1; fi
}

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"
echo "files:"
sed 's/^/  /' "$work/files"
for f in /usr/bin/kaldo /usr/bin/tmlist /usr/bin/linktest /usr/bin/marbolin-sim /usr/bin/tremic-keywords \
         /usr/share/man/man1/kaldo.1.gz /usr/share/man/man1/tmlist.1.gz \
         /usr/share/man/man1/linktest.1.gz /usr/share/man/man1/marbolin-sim.1.gz \
         /usr/share/man/man1/tremic-keywords.1.gz \
         /usr/share/man/man5/kaldo.ovl.5.gz /usr/share/kaldo/KALDO.OVL \
         /usr/share/vim/vimfiles/ftdetect/tremic.vim /usr/share/vim/vimfiles/syntax/tremic.vim \
         /usr/share/vim/vimfiles/syntax/tremic_keywords.vim /usr/share/vim/vimfiles/compiler/kaldo.vim \
         /usr/share/bash-completion/completions/kaldo /usr/share/bash-completion/completions/tmlist \
         /usr/share/bash-completion/completions/linktest /usr/share/bash-completion/completions/marbolin-sim \
         /usr/share/doc/tremic-tools/README.md /usr/share/doc/tremic-tools/copyright \
         /usr/share/doc/tremic-tools/changelog.gz; do
  check "holds $f" grep -qx "$f" "$work/files"
done
# The extracted kaldo, from an empty folder holding only the sources.
root=$work/root
dpkg-deb -x "$deb" "$root"

# The programs of a release build are linked statically (see CMakeLists.txt):
# they then need no shared library; linked dynamically, libc6 and libstdc++6.
depends=$(dpkg-deb -f "$deb" Depends)
if readelf -d "$root/usr/bin/kaldo" | grep -q NEEDED; then
  check "Depends names libc6 and libstdc++6 ($depends)" \
    bash -c '[[ $1 == *libc6* && $1 == *libstdc++6* ]]' _ "$depends"
else
  check "statically linked programs: Depends names no shared library ($depends)" \
    bash -c '[[ $1 != *libc6* && $1 != *libstdc++6* ]]' _ "$depends"
  check "statically linked programs: the lintian overrides explain them" \
    grep -qx /usr/share/lintian/overrides/tremic-tools "$work/files"
fi
mkdir "$work/run" "$work/ref"
for f in PUMP.TME PUMPDEFS.TMC DISPLAY.TMC; do
  cp "$root/usr/share/kaldo/example/$f" "$work/run/"
  cp "$TREMIC_SOURCE_DIR/translator/examples/$f" "$work/ref/"
done
cp "$TREMIC_SOURCE_DIR/translator/examples/KALDO.OVL" "$work/ref/"
code=0
(cd "$work/run" && "$root/usr/bin/kaldo" PUMP /l </dev/null >"$work/run.screen" 2>&1) || code=$?
echo "extracted kaldo PUMP /l: exit $code"
tail -n 3 "$work/run.screen" | sed 's/^/  | /'
check "the extracted kaldo exits 0" [ "$code" -eq 0 ]
(cd "$work/ref" && "$TREMIC_BIN_DIR/kaldo" PUMP /l </dev/null >/dev/null 2>&1) || true
check "its listing equals the build's" cmp "$work/run/PUMP.TXT" "$work/ref/PUMP.TXT"
# The program files end in a time stamp: compare what tmlist reads from them.
list() { (cd "$1" && "$2" -k "$3" -s PUMP | grep -v "^' built") }
list "$work/run" "$root/usr/bin/tmlist" "$root/usr/share/kaldo/KALDO.OVL" >"$work/run.list" || true
list "$work/ref" "$TREMIC_BIN_DIR/tmlist" KALDO.OVL >"$work/ref.list" || true
check "its program files list as the build's" cmp "$work/run.list" "$work/ref.list"
check "its program files are not empty" test -s "$work/run.list"
# The language server, wherever the build has it (a CI build always does):
# linked as kaldo is, and from a folder without KALDO.OVL it translates the
# example cleanly with the packaged table (without one, error 7).
lsp_built=
if [ -e "$TREMIC_BIN_DIR/tremic-lsp" ] || [ -n "${CI:-}" ]; then lsp_built=yes; fi
if [ -n "$lsp_built" ]; then
  require_tool python3
  for f in /usr/bin/tremic-lsp /usr/share/man/man1/tremic-lsp.1.gz; do
    check "holds $f" grep -qx "$f" "$work/files"
  done
  needed() { readelf -d "$1" 2>/dev/null | grep NEEDED | sort; }
  check "tremic-lsp needs the shared libraries kaldo needs, no other: [$(needed "$root/usr/bin/tremic-lsp" | wc -l)]" \
    bash -c '[ -x "$1" ] && [ "$(readelf -d "$1" | grep NEEDED | sort)" = "$(readelf -d "$2" | grep NEEDED | sort)" ]' \
    _ "$root/usr/bin/tremic-lsp" "$root/usr/bin/kaldo"
  check "the extracted tremic-lsp --version: $("$root/usr/bin/tremic-lsp" --version </dev/null 2>&1 | head -n 1)" \
    bash -c '[ "$("$1" --version </dev/null)" = "tremic-lsp $2" ]' _ "$root/usr/bin/tremic-lsp" \
    "$(dpkg-deb -f "$deb" Version)"
  probe=$(python3 "$here/lsp_probe.py" "$root/usr/bin/tremic-lsp" "$work/run/PUMP.TME" 2>&1 || true)
  check "the extracted tremic-lsp on the example: $(tr '\n' ' ' <<<"$probe")" \
    [ "$probe" = "$(printf 'diagnostics: []\nexit: 0')" ]
fi

# Without the packaged table beside it, the same run finds none (unless the
# configured prefix holds one).
if [ ! -e "$TREMIC_CONFIGURED_DATADIR/kaldo/KALDO.OVL" ]; then
  mv "$root/usr/share/kaldo/KALDO.OVL" "$work/KALDO.OVL.away"
  (cd "$work/run" && "$root/usr/bin/kaldo" PUMP </dev/null >"$work/none.screen" 2>&1) && code=0 || code=$?
  mv "$work/KALDO.OVL.away" "$root/usr/share/kaldo/KALDO.OVL"
  check "without ../share/kaldo/KALDO.OVL it reports error 7 (exit $code)" \
    bash -c '[ "$1" -eq 1 ] && grep -q "nel file delle parole chiave" "$2"' _ "$code" "$work/none.screen"
fi

# The packaged vim files, where Debian's vim looks, and a packaged completion.
if command -v vim >/dev/null; then
  cat >"$work/probe.vim" <<'VIM'
filetype on
syntax on
edit PUMP.TME
call writefile([&filetype, synIDattr(synID(search('^GOSUB'), 1, 1), 'name')], 'probe.txt')
compiler kaldo
call writefile([&makeprg], 'probe.txt', 'a')
qall!
VIM
  (cd "$work/run" && vim -es -u NONE -i NONE -N --cmd "set rtp^=$root/usr/share/vim/vimfiles" \
     -S "$work/probe.vim" </dev/null) || true
  check "packaged vim files: $(tr '\n' ' ' <"$work/run/probe.txt" 2>/dev/null)" \
    bash -c '[ "$(cat "$1")" = "$(printf "tremic\ntremicKeyword\nkaldo --diagnostics=gnu %%:r:S \$* </dev/null")" ]' _ "$work/run/probe.txt"
fi
packaged_completion=$(cd "$work/run" && bash -c 'source "$1"; COMP_WORDS=(kaldo P); COMP_CWORD=1; _kaldo; echo "${COMPREPLY[*]}"' _ \
  "$root/usr/share/bash-completion/completions/kaldo")
check "packaged kaldo completion of [kaldo P]: $packaged_completion" [ "$packaged_completion" = "PUMP.TME" ]

# The packaged tremic-keywords writes the packaged vim keywords from the
# packaged table.
"$root/usr/bin/tremic-keywords" vim "$root/usr/share/kaldo/KALDO.OVL" >"$work/keywords.vim" || true
check "its tremic-keywords writes the packaged keyword list" \
  cmp "$work/keywords.vim" "$root/usr/share/vim/vimfiles/syntax/tremic_keywords.vim"

# cmake --install into a folder of one's own: the programs, manuals, vim
# files and completions, but no lintian overrides (they belong to the package).
cmake --install "$TREMIC_BUILD_DIR" --prefix "$work/inst" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
for f in bin/tremic-keywords share/man/man1/tremic-keywords.1.gz share/vim/vimfiles/syntax/tremic.vim \
         share/bash-completion/completions/marbolin-sim; do
  check "cmake --install puts $f" test -f "$work/inst/$f"
done
if [ -n "$lsp_built" ]; then
  for f in bin/tremic-lsp share/man/man1/tremic-lsp.1.gz; do
    check "cmake --install puts $f" test -f "$work/inst/$f"
  done
fi
check "cmake --install puts no lintian overrides" test ! -e "$work/inst/share/lintian"
# Its vim files with the one 'set rtp+=' line the README gives.
if command -v vim >/dev/null; then
  rm -f "$work/run/probe.txt"
  (cd "$work/run" && vim -es -u NONE -i NONE -N --cmd "set rtp+=$work/inst/share/vim/vimfiles" \
     -S "$work/probe.vim" </dev/null) || true
  check "installed vim files with set rtp+=PREFIX/share/vim/vimfiles: $(tr '\n' ' ' <"$work/run/probe.txt" 2>/dev/null)" \
    bash -c '[ "$(cat "$1")" = "$(printf "tremic\ntremicKeyword\nkaldo --diagnostics=gnu %%:r:S \$* </dev/null")" ]' _ "$work/run/probe.txt"
fi
check "the README gives that line for /usr/local" \
  grep -qF "set rtp+=/usr/local/share/vim/vimfiles" "$TREMIC_SOURCE_DIR/README.md"

# lintian: its tags are shown; an error fails the test.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
echo "lintian:"
sed 's/^/  /' "$work/lintian.log"
check "lintian reports no error" bash -c '! grep -q "^E:" "$1"' _ "$work/lintian.log"
exit $fail
