#!/usr/bin/env bash
# The Windows release zip (scripts/package-windows.sh) holds, in one folder named after the
# version, tolvane.exe, the README, the licence (LICENSE.txt, the MIT licence with Windows line
# ends) and the notices of the libraries built in.
#   zip_test.sh dist/tolvane-VERSION-win32.zip
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
python3 - "$1" "$src/LICENSE" <<'PY'
import sys, zipfile
path, licence = sys.argv[1], open(sys.argv[2], 'rb').read()
names = zipfile.ZipFile(path).namelist()
folder = names[0].split('/')[0]
want = [folder + '/' + f for f in ('tolvane.exe', 'README.md', 'LICENSE.txt', 'THIRD-PARTY-NOTICES.txt')]
missing = [f for f in want if f not in names]
text = zipfile.ZipFile(path).read(folder + '/LICENSE.txt') if not missing else b''
if missing or text != licence.replace(b'\n', b'\r\n'):
    print('FAIL: %s: missing %s, or LICENSE.txt is not the licence with CRLF line ends' % (path, missing))
    sys.exit(1)
print('ok: %s holds %s' % (path, ', '.join(f.split('/')[1] for f in want)))
PY
