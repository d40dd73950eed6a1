#!/usr/bin/env bash
# tests/tools/metafile-score.sh BUILD_DIR OUT_DIR [NAME...]: draws the public metafiles of
# ../shared/metafiles/corpus (or the names given) with BUILD_DIR's tavrel-metafile-render, scores
# each against Inkscape's drawing (made once with inkscape into $INKDIR, default OUT_DIR/inkscape)
# with the corpus' compare.cpp, and prints a line a file beside the corpus' recorded scores:
#   name  status_then  status_now  ms  score_best_then  score_now  delta
# then the files that got more than 1 point worse, that changed status, that crashed or hung.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
out=$2
shift 2
shared=${TAVREL_SHARED:-$root/../shared}
corpus=$shared/metafiles/corpus
ink=${INKDIR:-$out/inkscape}
jobs=${JOBS:-$(nproc)}
mkdir -p "$out/drawn" "$out/side" "$ink"
render=$build/bin/tavrel-metafile-render
[ -x "$render" ] || cmake --build "$build" --target tavrel-metafile-render >/dev/null

if [ ! -x "$out/compare" ] || [ "$shared/metafiles/compare.cpp" -nt "$out/compare" ]; then
  # shellcheck disable=SC2046
  g++ -O2 -fPIC -o "$out/compare" "$shared/metafiles/compare.cpp" $(pkg-config --cflags --libs Qt6Gui)
fi

if [ $# -gt 0 ]; then names=("$@"); else mapfile -t names < <(ls "$corpus"); fi

# Inkscape's drawings, 600 px wide on white, made once.
missing=()
for n in "${names[@]}"; do [ -s "$ink/$n.png" ] || missing+=("$n"); done
if [ ${#missing[@]} -gt 0 ]; then
  command -v inkscape >/dev/null || { echo "inkscape is needed for $ink (apt-get install inkscape)" >&2; exit 1; }
  printf '%s\n' "${missing[@]}" | xargs -P "$jobs" -I{} sh -c \
    'timeout 120 inkscape --export-type=png --export-width=600 --export-background=white \
       --export-background-opacity=1 --export-filename="$1/$3.png" "$2/$3" >/dev/null 2>&1 || true' _ "$ink" "$corpus" {}
fi

# Each file drawn in a process of its own, so that a crash or a hang names its file.
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} sh -c \
  'r=$(timeout 60 "$1" "$2/drawn" "$3/$4" 2>/dev/null); c=$?;
   if [ $c -ne 0 ]; then printf "%s\tcrashed(%s)\t-\t\n" "$4" "$c"; else printf "%s\n" "$r"; fi' \
  _ "$render" "$out" "$corpus" {} | sort >"$out/render.tsv"

cut -f1 "$out/render.tsv" | xargs -d '\n' "$out/compare" "$out/drawn" "$ink" "${SIDE:--}" | sort >"$out/compare.tsv"

python3 - "$shared/metafiles/MANIFEST.tsv" "$out/render.tsv" "$out/compare.tsv" <<'PY'
import sys
man = {}
with open(sys.argv[1]) as f:
    head = f.readline().rstrip('\n').split('\t')
    for line in f:
        r = dict(zip(head, line.rstrip('\n').split('\t')))
        man[r['file']] = r
render = {l.split('\t')[0]: l.rstrip('\n').split('\t') for l in open(sys.argv[2])}
score = {l.split('\t')[0]: l.rstrip('\n').split('\t') for l in open(sys.argv[3])}
def num(s):
    try: return float(s)
    except ValueError: return None
worse, changed, broken, deltas, times = [], [], [], [], []
for name in sorted(render):
    r = render[name]; m = man.get(name, {})
    status = r[1]; ms = num(r[2]) if len(r) > 2 else None
    if ms is not None: times.append(ms)
    olds = [num(m.get(k, '')) for k in ('score_ad73247', 'score_97f68ff')]
    olds = [v for v in olds if v is not None]
    best = min(olds) if olds else None
    now = num(score.get(name, ['', '', '', ''])[3]) if status == 'loaded' else None
    d = (now - best) if now is not None and best is not None else None
    if d is not None: deltas.append(d)
    print('\t'.join([name, m.get('status', '?'), status, r[2] if len(r) > 2 else '-',
                     '-' if best is None else '%.1f' % best, '-' if now is None else '%.2f' % now,
                     '-' if d is None else '%+.2f' % d] + ([r[3]] if len(r) > 3 and r[3] else [])))
    if status.startswith('crashed'): broken.append(name)
    elif m.get('status') and m['status'] != status: changed.append('%s: %s -> %s' % (name, m['status'], status))
    if d is not None and d > 1: worse.append('%s %+.2f' % (name, d))
times.sort()
print('== files %d, crashed or hung %d, status changed %d, worse by more than 1 point %d' %
      (len(render), len(broken), len(changed), len(worse)))
if deltas: print('== mean score change %+.3f' % (sum(deltas) / len(deltas)))
if times: print('== processor ms: median %.1f, p99 %.1f, max %.1f' %
                (times[len(times) // 2], times[min(len(times) - 1, int(len(times) * .99))], times[-1]))
for w in broken: print('crashed or hung:', w)
for w in changed: print('status:', w)
for w in worse: print('worse:', w)
PY
