#!/usr/bin/env bash
# Runs the documentation's commands word for word, in the order a reader meets
# them, from the README's first steps on: every ```sh block of README.md and
# python/README.md as a shell script, every ```python block with the Python
# of the README's own install (.venv/bin/python), every ```r block with
# Rscript (the R man pages' examples are run by R CMD check). The one command
# left out is scripts/check-all, the suite that runs this check.
#
# The tree is a copy of this one (its tracked files and those not ignored) in
# a fresh git repository, HOME and R's user library are in the scratch
# directory, and nothing is downloaded (pip has no index). At the end `git
# status` of the copy must be clean: following the README leaves nothing
# behind that .gitignore does not cover. It also checks that every preset of
# the README's table has the workflow that the README promises.
#
# usage: doc_commands.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2

rm -rf "$work"
mkdir -p "$work/tree" "$work/home/R" "$work/blocks"
work=$(cd "$work" && pwd)
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z -co --exclude-standard) |
        (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$work/tree"
else  # an unpacked source tree: all of it but what builds and installs make
    (cd "$source_dir" && tar --exclude=./build --exclude='./build-*' --exclude=./.venv -cf - .) |
        tar -xf - -C "$work/tree"
fi
cd "$work/tree"
git init -q
git add -A
git -c user.name=docs -c user.email=docs@localhost commit -qm "the tree as it is"

# The fenced blocks, one file each, numbered in reading order: NNN.sh, NNN.python, NNN.r.
awk -v out="$work/blocks" '
    FNR == 1 { file = FILENAME }
    /^```(sh|python|r)$/ && !inside { inside = 1; n++; lang = substr($0, 4)
        name = sprintf("%s/%03d.%s", out, n, lang); print "# " file > name; next }
    /^```/ && inside { inside = 0; close(name); next }
    inside { print > name }' README.md python/README.md
ls "$work/blocks" | grep -q . || { echo "no commands found" >&2; exit 1; }

export HOME="$work/home" R_LIBS_USER="$work/home/R" PIP_NO_INDEX=1
unset VALDOR_LIBRARY PYTHONPATH PKG_CONFIG_PATH LD_LIBRARY_PATH R_LIBS
ran=0
for block in "$work"/blocks/*; do
    echo "--- $(head -n 1 "$block" | cut -c3-): block ${block##*/}"
    case $block in
        *.sh)
            grep -v '^scripts/check-all$' "$block" >"$block.run"
            sh -ex "$block.run" ;;
        *.python) .venv/bin/python "$block" ;;
        *.r) Rscript "$block" ;;
    esac
    ran=$((ran + 1))
done

# The README's presets all have a workflow.
presets=$(sed -n '/^| preset | what it builds |$/,/^$/p' README.md | sed -n 's/^| `\([a-z0-9]*\)` |.*/\1/p')
workflows=$(cmake --list-presets=workflow)
for preset in $presets; do
    grep -q "\"$preset\"" <<<"$workflows" || { echo "no workflow preset '$preset'" >&2; exit 1; }
    echo "workflow preset $preset: present"
done

left=$(git status --porcelain --untracked-files=all)
if [ -n "$left" ]; then
    echo "following the documentation leaves the tree changed:" >&2
    echo "$left" >&2
    exit 1
fi
echo "ran $ran blocks of the documentation; git status is clean"
