#!/usr/bin/env bash
# Compiles each source file of a unity build on its own, syntax only, with
# the flags of its target: a file that leans on what another file of its
# batch included or defined fails here although the unity build passes.
# The first file of each batch is skipped: nothing comes before it in its
# batch, so the unity build already compiled it as it stands alone.
#   tools/check_alone.sh BUILD_DIR [JOBS]
set -euo pipefail
BUILD="$1"
JOBS="${2:-2}"
DB="$BUILD/compile_commands.json"
[ -f "$DB" ] || { echo "check-alone: no $DB (configure first)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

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
      base="${cmd% -c *}"
      base="$(sed -e 's/ -o [^ ]*//' <<<"$base")"
      first=1
      while IFS= read -r src; do
        if [ "$first" = 1 ]; then first=0; continue; fi
        printf '%s\0%s\0%s\0' "$dir" "$base" "$src" >>"$work/jobs"
      done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$unity")
      ;;
  esac
done <"$work/entries"

check_one() {
  local dir="$1" base="$2" src="$3" out
  if ! out="$(cd "$dir" && eval "$base -fsyntax-only \"\$src\"" 2>&1)"; then
    printf 'check-alone: %s does not compile on its own:\n%s\n' "$src" "$out"
    return 1
  fi
}
export -f check_one

count=$(tr -cd '\0' <"$work/jobs" | wc -c)
echo "== check-alone: $((count / 3)) files, $JOBS at a time"
if xargs -0 -r -n 3 -P "$JOBS" bash -c 'check_one "$@"' _ <"$work/jobs"; then
  echo "== check-alone: every file compiles on its own"
else
  echo "== check-alone: FAILED (see above)"
  exit 1
fi
