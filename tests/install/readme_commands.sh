#!/bin/sh
# Runs the README's commands for using the installed library from C, word for
# word: every ```sh block that follows a line
#   <!-- commands run by tests/install/readme_commands.sh -->
# in a scratch copy of the tree (links to the sources, and build/summary linked
# to an existing build of the library), with HOME in the scratch directory so
# that the commands' "$HOME/.local" prefixes are fresh.
#
# usage: readme_commands.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -eu
source_dir=$1 build_dir=$2 work=$3

rm -rf "$work"
mkdir -p "$work/tree/build" "$work/home"
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
    case ${entry##*/} in build | build-* | .git) continue ;; esac
    [ -e "$entry" ] && ln -s "$entry" "$work/tree/"
done
ln -s "$build_dir" "$work/tree/build/summary"

awk '/^<!-- commands run by tests\/install\/readme_commands.sh -->$/ { marked = 1; next }
     marked && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { inside = 0; marked = 0; next }
     inside { print }' "$source_dir/README.md" >"$work/commands.sh"
[ -s "$work/commands.sh" ] || { echo "README.md has no marked commands" >&2; exit 1; }

# A clean environment: nothing from the caller's pkg-config or loader paths.
(cd "$work/tree" &&
    env -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH HOME="$work/home" sh -ex "$work/commands.sh") >"$work/output" 2>&1 || {
    cat "$work/output" >&2
    exit 1
}
runs=$(grep -c '^kernel mode' "$work/output" || true)
[ "$runs" -ge 3 ] || { cat "$work/output" >&2; echo "expected three summaries, found $runs" >&2; exit 1; }
echo "ran $(grep -c . "$work/commands.sh") README lines; $runs programs printed a summary"
