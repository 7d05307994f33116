#!/usr/bin/env bash
# Compiles each source file of a unity build on its own, syntax only, with
# the include paths and definitions of its target: a file that leans on what
# another file of its batch included or defined fails here although the unity
# build passes.
# The first file of each batch is skipped: nothing comes before it in its
# batch, so the unity build already compiled it as it stands alone.
# The check runs clang, whose front end is the quicker, over one precompiled
# header of the standard C++ headers the project includes and Google Test
# (what costs the most to parse, over and over): the project's own headers,
# helpers and using-declarations a file could borrow from its batch are
# still parsed only from the file's own includes. What the precompiled
# header cannot catch is a file that forgot a standard header another one
# brings in; libstdc++'s headers include one another, so such a file only
# compiles by luck anyway, in or out of a batch.
# Given a commit BASE, only the files a change since BASE can have touched
# are checked: those whose batch, in the build's own dependency record
# (ninja's), reads a file that differs from BASE or that git does not track
# yet. A file compiles on its own or not by its own text and the headers it
# reaches, and a batch reaches every header any of its files does, so no file
# whose result could have changed is left out; a file of a batch that reaches
# a changed header only through another file is left out by a second test:
# within such a batch, a file is checked when it is itself changed or its own
# includes reach a changed file, followed through the project's files by
# their text (an include "a/b.h" stands for every file whose path ends so,
# which can only add files).
#   tools/check_alone.sh BUILD_DIR [JOBS] [BASE]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$1"
JOBS="${2:-2}"
BASE="${3:-}"
DB="$BUILD/compile_commands.json"
[ -f "$DB" ] || { echo "check-alone: no $DB (configure first)" >&2; exit 2; }
CLANG="${VORLANE_CHECK_CXX:-clang++}"
command -v "$CLANG" >/dev/null || { echo "check-alone: needs $CLANG" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The flags that only steer code generation (the sanitizer build's
# instrumentation too), or that clang does not know, are dropped; Google
# Test's thread setting comes with the precompiled header. So is the build's
# own precompiled header (gcc's, forced in with -include).
strip_flags() {
  sed -E -e 's/ -o [^ ]*//' -e 's/ -Winvalid-pch( |$)/ /' -e 's/ -include [^ ]*cmake_pch\.hxx( |$)/ /' \
    -e 's/ -Xclang -include-pch -Xclang [^ ]*( |$)/ /' -e 's/ -Xclang -include -Xclang [^ ]*cmake_pch\.hxx( |$)/ /' -e 's/ -(O[0-9sgz]?|g[^ ]*|fPIC|fPIE|f(no-)?sanitize[^ ]*|fno-omit-frame-pointer|Wno-subobject-linkage|DGTEST_HAS_PTHREAD=1)( |$)/ /g' \
    -e 's/ -(O[0-9sgz]?|g[^ ]*|fPIC|fPIE|f(no-)?sanitize[^ ]*|fno-omit-frame-pointer|Wno-subobject-linkage|DGTEST_HAS_PTHREAD=1)( |$)/ /g'
}

# The batches to check: every batch, or with BASE those whose dependencies
# name a changed file (one object path a line), and those the build has not
# compiled yet, whose dependencies it does not know.
selected=""
if [ -n "$BASE" ]; then
  git -C "$ROOT" rev-parse --verify -q "$BASE^{commit}" >/dev/null ||
    { echo "check-alone: $BASE is not a commit" >&2; exit 2; }
  { git -C "$ROOT" diff --name-only "$BASE" -- . && git -C "$ROOT" ls-files --others --exclude-standard; } |
    sed "s|^|$ROOT/|" | sort -u >"$work/changed"
  selected="$work/selected"
  # `ninja -t deps`: an unindented "OBJECT: #deps ..." line, then one
  # indented path a line; paths inside the tree are absolute.
  ninja -C "$BUILD" -t deps 2>/dev/null |
    awk -v changed="$work/changed" -v known="$work/known" -v build="$(cd "$BUILD" && pwd)" '
      # A path relative to the build folder (as a compiler cache may leave
      # them) made absolute, with its "." and ".." steps resolved.
      function absolute(p,   n, i, k, part, out) {
        if (p !~ /^\//) p = build "/" p
        n = split(p, part, "/"); k = 0
        for (i = 1; i <= n; i++) {
          if (part[i] == "" || part[i] == ".") continue
          if (part[i] == "..") { if (k > 0) k--; continue }
          out[++k] = part[i]
        }
        p = ""; for (i = 1; i <= k; i++) p = p "/" out[i]
        return p
      }
      BEGIN { while ((getline f < changed) > 0) want[f] = 1 }
      /^[^ \t].*: #deps/ { obj = $0; sub(/: #deps.*/, "", obj); print obj > known; next }
      { sub(/^[ \t]+/, ""); if (absolute($0) in want && !(obj in done)) { print obj; done[obj] = 1 } }' >"$selected"
  # The project's files that reach a changed one by their includes.
  find "$ROOT/src" "$ROOT/platform" "$ROOT/host" "$ROOT/tests" "$ROOT/bench" "$ROOT/fuzz" "$ROOT/tools" \
    -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inc' \) >"$work/files"
  xargs -r grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' <"$work/files" |
    sed -E 's/^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1 \2/' >"$work/includes"
  awk -v changed="$work/changed" '
    function base(p) { sub(/.*\//, "", p); return p }
    function reach(f) { if (f in hit) return 0; hit[f] = 1; byBase[base(f)] = byBase[base(f)] SUBSEP f; return 1 }
    BEGIN { while ((getline f < changed) > 0) reach(f) }
    { n++; from[n] = $1; name[n] = $2; b[n] = base($2) }
    END {
      # Each round adds the files whose include names a file reached so far.
      do {
        grew = 0
        for (i = 1; i <= n; i++) {
          if (from[i] in hit || !(b[i] in byBase)) continue
          k = split(byBase[b[i]], paths, SUBSEP)
          for (j = 2; j <= k; j++) {
            f = paths[j]
            if (f == name[i] || substr(f, length(f) - length(name[i])) == "/" name[i]) { grew += reach(from[i]); break }
          }
        }
      } while (grew)
      for (f in hit) print f
    }' "$work/includes" >"$work/reached"
  echo "== check-alone: $(wc -l <"$work/changed") files changed since $(git -C "$ROOT" rev-parse --short "$BASE"), $(wc -l <"$selected") batches reach them"
fi

# compile_commands.json as written by CMake: one "directory" and one "command"
# line per entry; the JSON escapes are undone (\" and \\).
sed -n -e 's/^ *"directory": "\(.*\)",$/D \1/p' -e 's/^ *"command": "\(.*\)",$/C \1/p' "$DB" |
  sed -e 's/\\\(.\)/\1/g' >"$work/entries"

: >"$work/jobs"
dir=""
while IFS= read -r line; do
  case "$line" in
    "D "*) dir="${line#D }" ;;
    "C "*)
      cmd="${line#C }"
      unity="${cmd##* -c }"
      case "$unity" in */Unity/unity_*) ;; *) continue ;; esac
      if [ -n "$selected" ]; then
        obj="${cmd#* -o }"
        obj="${obj%% *}"
        # A batch the build has not compiled has no record: checked.
        if grep -qxF -- "$obj" "$work/known"; then grep -qxF -- "$obj" "$selected" || continue; fi
      fi
      base="${cmd% -c *}"
      # The compiler (and a launcher such as ccache before it) gives way to clang.
      base="$CLANG -${base#* -}"
      base="$(strip_flags <<<"$base")"
      first=1
      reach=""
      [ -n "$selected" ] && grep -qxF -- "$obj" "$work/known" && reach="$work/reached"
      while IFS= read -r src; do
        if [ "$first" = 1 ]; then first=0; continue; fi
        [ -n "$reach" ] && ! grep -qxF -- "$src" "$reach" && continue
        printf '%s\0%s\0%s\0' "$dir" "$base" "$src" >>"$work/jobs"
      done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$unity")
      ;;
  esac
done <"$work/entries"

count=$(tr -cd '\0' <"$work/jobs" | wc -c)
if [ "$count" -eq 0 ]; then
  echo "== check-alone: no file to check"
  exit 0
fi

# The standard headers any file of the project includes, and Google Test.
{
  grep -rhE --include='*.cpp' --include='*.h' '^#include <[a-z_]+>' \
    "$ROOT/src" "$ROOT/platform" "$ROOT/host" "$ROOT/tests" "$ROOT/bench" "$ROOT/fuzz" "$ROOT/tools" |
    sed -E 's/[[:space:]]*$//' | sort -u
  echo '#include <gtest/gtest.h>'
} >"$work/pch.h"
# The header's templates are instantiated once, into the header itself
# (-fpch-instantiate-templates); without it every file instantiates them
# again, which made an empty file take six times as long.
"$CLANG" -std=c++20 -DNDEBUG -DGTEST_HAS_PTHREAD=1 -fpch-instantiate-templates -x c++-header "$work/pch.h" -o "$work/pch.h.pch"
export PCH="$work/pch.h"

check_one() {
  local dir="$1" base="$2" src="$3" out
  if ! out="$(cd "$dir" && eval "$base -include \"\$PCH\" -fsyntax-only \"\$src\"" 2>&1)"; then
    printf 'check-alone: %s does not compile on its own:\n%s\n' "$src" "$out"
    return 1
  fi
}
export -f check_one

echo "== check-alone: $((count / 3)) files, $JOBS at a time"
if xargs -0 -r -n 3 -P "$JOBS" bash -c 'check_one "$@"' _ <"$work/jobs"; then
  echo "== check-alone: every file compiles on its own"
else
  echo "== check-alone: FAILED (see above)"
  exit 1
fi
