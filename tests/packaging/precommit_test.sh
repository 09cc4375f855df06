#!/usr/bin/env bash
# The pre-commit hooks and the README's recipes on the sample project: a copy brought in order by
# the tools themselves passes, the sample as it is (a mismatched and a missing qvPOP, unused
# declarations, unnumbered code) fails.
# - each hook's entry from .pre-commit-hooks.yaml, run as pre-commit would run it;
# - pre-commit itself with the README's .pre-commit-config.yaml (its repo pointed at this clone);
# - the README's CI job steps that run tolvane, and their SARIF log checked against the schema.
# Usage: tests/packaging/precommit_test.sh BUILD_DIR   (the folder holding the tolvane binary)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
export PATH="$(cd "$1" && pwd):$PATH"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PRE_COMMIT_HOME=$tmp/pre-commit-cache HOME=$tmp/home
mkdir -p "$HOME"
git config --global user.email tests@localhost
git config --global user.name tests
git config --global init.defaultBranch main
git config --global --add safe.directory '*'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Two repositories: "clean" brought in order by the tools, "broken" the sample as it is.
for name in clean broken; do
    mkdir -p "$tmp/$name"
    cp -r "$src/examples/Vendas" "$tmp/$name/"
done
(
    cd "$tmp/clean"
    tolvane stack -q Vendas > /dev/null
    # The missing pop of pImprimirPedido, written by hand before its End Sub.
    /usr/bin/python3 - <<'PY'
p = "Vendas/Modulos/modPedidos.bas"
b = open(p, "rb").read()
i = b.index(b'qvPUSH "modPedidos", "pImprimirPedido", 0\r\n')
j = b.index(b"End Sub\r\n", i)
open(p, "wb").write(b[:j] + b'    qvPOP "modPedidos", "pImprimirPedido", ""\r\n' + b[j:])
PY
    for scope in project module routine; do tolvane unused -q --delete $scope Vendas > /dev/null; done
    tolvane number -q Vendas > /dev/null
)

# --- Each hook's entry, with its args and the files pre-commit would pass it.
hooks=$(/usr/bin/python3 - "$src/.pre-commit-hooks.yaml" <<'PY'
import shlex, sys, yaml
for hook in yaml.safe_load(open(sys.argv[1])):
    print("\x1f".join([hook["id"], hook["entry"], " ".join(map(shlex.quote, hook.get("args", []))),
                     hook.get("files", ""), str(hook.get("pass_filenames", True))]))
PY
)
while IFS=$'\x1f' read -r id entry args files pass_filenames; do
    [[ $id == tolvane-unused ]] && args="Vendas/Vendas.vbp" # as the README's config sets it
    for name in clean broken; do
        cd "$tmp/$name"
        list=()
        if [[ $pass_filenames == True ]]; then
            while IFS= read -r f; do list+=("$f"); done < <(find Vendas -type f | LC_ALL=C sort |
                /usr/bin/python3 -c "import re, sys; r = re.compile(sys.argv[1])
for line in sys.stdin:
    if r.search(line.rstrip('\n')): print(line.rstrip('\n'))" "$files")
        fi
        set +e
        eval "$entry $args" '"${list[@]}"' > "$tmp/out.txt" 2>&1
        status=$?
        set -e
        if [[ $name == clean && $status != 0 ]]; then
            fail "$id on the clean project: exit $status"; cat "$tmp/out.txt"
        elif [[ $name == broken && $status != 1 ]]; then
            fail "$id on the broken project: exit $status (1 expected)"; cat "$tmp/out.txt"
        else
            pass "entry of $id on the $name project: exit $status"
        fi
    done
done <<<"$hooks"

# --- pre-commit with the README's configuration, its repo pointed at this clone.
rev=$(git -C "$src" rev-parse HEAD)
for name in clean broken; do
    cd "$tmp/$name"
    sed -n '/<!-- pre-commit-config: begin -->/,/<!-- pre-commit-config: end -->/p' "$src/README.md" |
        sed '1,2d;$d' | sed '$d' |
        sed "s#^\(  - repo: \).*#\1$src#; s#^\(    rev: \).*#\1$rev#" > .pre-commit-config.yaml
    git init -q . && git add -A && git commit -qm fixture
    set +e
    pre-commit run --all-files > "$tmp/out.txt" 2>&1
    status=$?
    set -e
    if [[ $name == clean ]]; then
        [[ $status == 0 ]] && pass "pre-commit run on the clean project" ||
            { fail "pre-commit run on the clean project: exit $status"; cat "$tmp/out.txt"; }
    else
        failed=$(grep -c "Failed$" "$tmp/out.txt" || true)
        [[ $status == 1 && $failed == 3 ]] && pass "pre-commit run on the broken project: 3 hooks fail" ||
            { fail "pre-commit run on the broken project: exit $status, $failed hooks failed"; cat "$tmp/out.txt"; }
        grep -q "Faltando qvPOP no fim da rotina" "$tmp/out.txt" ||
            fail "pre-commit output lacks the stack check's report"
    fi
done

# --- The README's CI job: the steps that run tolvane (the package install is checked apart).
steps=$(sed -n '/<!-- ci-job: begin -->/,/<!-- ci-job: end -->/p' "$src/README.md" | sed '1,2d;$d' | sed '$d' |
    /usr/bin/python3 -c "import sys, yaml
for job in yaml.safe_load(sys.stdin)['jobs'].values():
    for step in job['steps']:
        if 'run' in step and 'apt-get' not in step['run']: print(step['run'])")
for name in clean broken; do
    cd "$tmp/$name"
    rm -f tolvane-stack.sarif
    set +e
    bash -e -c "$steps" > "$tmp/out.txt" 2>&1
    status=$?
    set -e
    if [[ ! -s tolvane-stack.sarif ]] || ! /usr/bin/python3 "$src/tests/sarif/validate_sarif.py" tolvane-stack.sarif; then
        fail "CI job on the $name project: no valid SARIF log"
    fi
    results=$(/usr/bin/python3 -c "import json; print(len(json.load(open('tolvane-stack.sarif'))['runs'][0]['results']))" 2>/dev/null || echo none)
    if [[ $name == clean && $status == 0 && $results == 0 ]]; then
        pass "CI job on the clean project passes"
    elif [[ $name == broken && $status != 0 && $results == 2 ]]; then
        pass "CI job on the broken project uploads 2 findings and fails"
    else
        fail "CI job on the $name project: exit $status, $results results"; cat "$tmp/out.txt"
    fi
done

# --- The README's Azure-style job: its script steps, the staging folder a folder of the test.
steps=$(sed -n '/<!-- azure-job: begin -->/,/<!-- azure-job: end -->/p' "$src/README.md" | sed '1,2d;$d' | sed '$d' |
    /usr/bin/python3 -c "import sys, yaml
for step in yaml.safe_load(sys.stdin)['steps']:
    if 'script' in step and 'apt-get' not in step['script']: print(step['script'])")
steps=${steps//'$(Build.ArtifactStagingDirectory)'/$tmp/staging}
for name in clean broken; do
    cd "$tmp/$name"
    rm -rf "$tmp/staging"
    set +e
    bash -e -c "$steps" > "$tmp/out.txt" 2>&1
    status=$?
    set -e
    log=$tmp/staging/sarif/tolvane-unused.sarif
    if [[ -s $log ]] && /usr/bin/python3 "$src/tests/sarif/validate_sarif.py" "$log" &&
        { [[ $name == clean && $status == 0 ]] || [[ $name == broken && $status != 0 ]]; }; then
        pass "Azure-style job on the $name project: exit $status, SARIF log published"
    else
        fail "Azure-style job on the $name project: exit $status"; cat "$tmp/out.txt"
    fi
done

if ((failures)); then
    echo "precommit_test: $failures failed"
    exit 1
fi
echo "precommit_test: all passed"
