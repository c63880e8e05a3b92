# The documentation's commands (README.md, python/README.md), run word for
# word in a copy of the tree after the README's own steps, which must leave
# its git status clean (tests/docs/doc_commands.sh).
python=/usr/bin/python3
docs_missing=""
for tool in git cmake ninja cc pkg-config R Rscript make; do
    have "$tool" || docs_missing="$docs_missing $tool"
done
for module in numpy matplotlib pandas dask distributed venv pip setuptools; do
    [ -x "$python" ] && "$python" -c "import $module" 2>/dev/null || docs_missing="$docs_missing python3-$module"
done
if [ -n "$docs_missing" ]; then
    skip "documentation commands" "missing:$docs_missing"
else
    step "documentation commands, in a copy of the tree"
    docs_work=$(mktemp -d)
    if ! MAKEFLAGS=-j2 tests/docs/doc_commands.sh . "$docs_work/run" >"$docs_work/log" 2>&1; then
        cat "$docs_work/log" >&2
        rm -rf "$docs_work"
        exit 1
    fi
    tail -n 1 "$docs_work/log"
    rm -rf "$docs_work"
fi
