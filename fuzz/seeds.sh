#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into DIR/<target>/: the files of the sample project,
# the first lines of each file of a generated project, and project and group files naming the
# fuzz target's own component files. Usage: fuzz/seeds.sh GEN_VBPROJECT DIR
set -euo pipefail
gen=$1 out=$2
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$out"/{fuzz_component,fuzz_numbering,fuzz_tools,fuzz_project}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
"$gen" --lines 4000 --out "$tmp/gen" --seed 7 >/dev/null

# A component seed: one byte that picks the kind of file (0 .bas, 1 .cls, 2 .frm, 3 .ctl), then
# the file, cut to its first 300 lines so that the fuzzers work on small inputs.
n=0
while IFS= read -r -d '' f; do
    case "${f,,}" in
        *.bas) sel='\x00' ;; *.cls) sel='\x01' ;; *.frm) sel='\x02' ;; *.ctl) sel='\x03' ;; *) continue ;;
    esac
    n=$((n + 1))
    for t in fuzz_component fuzz_numbering fuzz_tools; do
        { printf "$sel"; head -n 300 "$f"; } > "$out/$t/seed-$n"
    done
done < <(find "$root/examples" "$tmp/gen" -type f -print0 | sort -z)

# Project seeds: byte 0 reads the rest as P.vbp, byte 1 as G.vbg (2 and 3: the same, opened
# through their folder).
printf '\x00' > "$out/fuzz_project/sample.vbp"; cat "$root/examples/Vendas/Vendas.vbp" >> "$out/fuzz_project/sample.vbp"
printf '\x00Type=Exe\r\nModule=modA; Modulos\\modA.bas\r\nClass=clsB; Classes\\CLSB.cls\r\nForm=Telas\\frmC.frm\r\nStartup="Sub Main"\r\nName="P"\r\n' \
    > "$out/fuzz_project/own.vbp"
printf '\x01VBGROUP 5.0\r\nStartupProject=P.vbp\r\nProject=Outro\\Outro.vbp\r\n' > "$out/fuzz_project/own.vbg"
printf '\x02Type=Exe\r\nModule=modA; ..\\Modulos\\modA.bas\r\n' > "$out/fuzz_project/folder.vbp"
echo "seeds: $n component files; $(ls "$out/fuzz_project" | wc -l) project files"
