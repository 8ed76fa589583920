#!/usr/bin/env bash
# mesh_surface_test.sh HOST ELBOW.obj GROUP: runs one group of checks of the example host, named as its function below.
set -euo pipefail
host=$1 elbow=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# A sanitizer's report must not pass for one of the host's own exit codes.
export ASAN_OPTIONS=exitcode=99 UBSAN_OPTIONS=exitcode=99

fail() {
  echo "FAILED: $*"
  tail -n 20 stdout stderr
  exit 1
}

# expect_exit CODE ARGUMENT...
expect_exit() {
  local expected=$1 code=0
  shift
  rm -f out.vtk
  "$host" "$@" >stdout 2>stderr || code=$?
  [[ $code == "$expected" ]] || fail "$*: exit code $code, not $expected"
  [[ $code == 0 || ! -e out.vtk ]] || fail "$*: a failed run wrote its output"
}

# expect_refusal TEXT ARGUMENT...
expect_refusal() {
  expect_exit 2 "${@:2}"
  grep -qF -- "$1" stderr || fail "${*:2}: no message with '$1'"
}

expect_summary() {
  tail -n 1 stdout | grep -qE "^$1 seconds=[0-9.]+$" || fail "the last line is not '$1'"
}

corners='v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n'

Meshes() {
  expect_exit 0 "$elbow" max_size=0.4
  expect_summary 'status=0 vertices=[1-9][0-9]* tetrahedra=[1-9][0-9]* pyramids=0 prisms=0 hexahedra=0'

  printf '%s\r\n' '# every form that the reader takes' 'v 0 0 0' 'v +1 0 0 # comment' 'v 0 0.30000000000000004 0' \
    $'v\t0 0 1e0 1' 'vn 0 0 1' '' 'g 7' 'f 1 3 2' 'g inlet' 'f 1/1 2/1 4/1' 'g 1' 'g -2' 'f 2//1 3//1 4//1' \
    'g inlet' 'f -2/1/1 -4/1/1 -1/1/1' >forms.obj
  expect_exit 0 forms.obj out.vtk internal_points=no optimisation=no
  expect_summary 'status=0 vertices=4 tetrahedra=1 pyramids=0 prisms=0 hexahedra=0'
  [[ $(head -n 2 stdout) == $'tag 2: group inlet\nwrote out.vtk' ]] || fail "unexpected lines: $(cat stdout)"
  local expected='POINTS 4 double 0 0 0 1 0 0 0 0.30000000000000004 0 0 0 1 '
  expected+='CELLS 5 21 4( [0-3]){4} 3 0 2 1 3 0 1 3 3 1 2 3 3 2 0 3 CELL_TYPES 5 10 5 5 5 5 '
  expected+='CELL_DATA 5 SCALARS tag int 1 LOOKUP_TABLE default 1 7 2 -2 2 '
  expected+='POINT_DATA 4 SCALARS size double 1 LOOKUP_TABLE default( [0-9.]+){4} $'
  [[ $(tr '\n' ' ' <out.vtk) =~ $expected ]] || fail "unexpected file: $(cat out.vtk)"

  expect_refusal 'absent/out.vtk: cannot be written' forms.obj absent/out.vtk
  expect_refusal '/dev/full: cannot be written' forms.obj /dev/full
}

RefusesBadInput() {
  expect_exit 0 --help
  grep -q '^Exit codes: 0 meshed, 1 ' stdout || fail "--help gives no exit codes"
  grep -qF 'docs/parameters.md' stdout || fail "--help does not say where the parameters are"
  expect_refusal usage
  expect_refusal 'bad argument stray' "$elbow" out.vtk stray
  expect_refusal 'bad parameter colour=red' "$elbow" out.vtk colour=red
  expect_refusal 'bad parameter max_size=big' "$elbow" out.vtk max_size=big
  expect_refusal 'absent.obj: cannot be read' absent.obj out.vtk
  expect_refusal '.: cannot be read' . out.vtk
  for line in 'v 1 2' 'v 1 2 3x' 'v nan 0 0' 'v 1e999 0 0' 'f 1 2' 'f 1 2 3 4 1' 'f 1 2 5' 'f 0 1 2' 'f 1 2 -5' \
    'f 1 2 x' 'f 1 2 4294967299'; do
    printf '%b%s\n' "$corners" "$line" >bad.obj
    expect_refusal bad.obj:5: bad.obj out.vtk
  done
}

# Layer and domain constraints from the command line reach the mesher, and bad ones are refused by their field.
TakesConstraints() {
  expect_exit 0 "$elbow" out.vtk max_size=0.4 --layers geometric:height=0.05:ratio=1.2:count=3:tags=1:side=in
  expect_summary 'status=0 vertices=[1-9][0-9]* tetrahedra=[1-9][0-9]* pyramids=[0-9]+ prisms=[1-9][0-9]* hexahedra=0'
  tr '\n' ' ' <out.vtk | grep -qE 'CELL_TYPES [0-9]+ ([0-9]+ )*13 ' || fail "no prism in the file"
  # An increment of 0 is a law of equal layers, not a missing field.
  expect_exit 0 "$elbow" max_size=0.4 --layers arithmetic:height=0.05:increment=0:count=2:tags=1:side=in
  expect_summary 'status=0 vertices=[1-9][0-9]* tetrahedra=[1-9][0-9]* pyramids=[0-9]+ prisms=[1-9][0-9]* hexahedra=0'
  # Layers on a tag that no face has are refused by the mesher, with the tag; a domain on one is noted.
  expect_exit 1 "$elbow" max_size=0.4 --layers uniform:height=0.05:count=2:tags=1,9:side=in
  grep -qF 'no triangle of the input has tag 9' stderr || fail "layers on a missing tag are not refused"
  expect_exit 0 "$elbow" max_size=0.4 --domain implicit:tags=1/in,9/in
  grep -qx 'note: --domain: no face has tag 9' stderr || fail "no note of the missing tag"
  ! grep -q 'no face has tag 1$' stderr || fail "a tag that faces have is noted"

  # A domain that is the inside of the elbow, and layers on its boundary.
  expect_exit 0 "$elbow" max_size=0.4 --domain explicit:tags=1,2,3:side=in:keep --layers uniform:height=0.1:count=1:domain=1 \
    discard_unrelevant_domains=yes
  expect_summary 'status=0 vertices=[1-9][0-9]* tetrahedra=[1-9][0-9]* pyramids=[0-9]+ prisms=[1-9][0-9]* hexahedra=0'

  expect_refusal "bad field 'ratio=1.2'" "$elbow" --layers uniform:height=0.01:count=2:tags=1:ratio=1.2
  expect_refusal 'needs count=N' "$elbow" --layers uniform:height=0.01:tags=1
  expect_refusal 'needs increment=' "$elbow" --layers arithmetic:height=0.01:count=2:tags=1
  expect_refusal 'domain=2: only 1 --domain given' "$elbow" --domain explicit:tags=1,2,3:side=in --layers uniform:height=0.1:count=1:domain=2
  expect_refusal 'a side is in, out' "$elbow" --layers uniform:height=0.01:count=2:tags=1/up
  expect_refusal 'every tag needs a side' "$elbow" --domain explicit:tags=1,2
  expect_refusal 'refuses a domain constraint' "$elbow" --domain explicit:tags=1/in,1/in
  expect_refusal '--layers needs an argument' "$elbow" --layers
}

# A unit cube in a box of side 10 that lacks its top: the wrap lets the outside into the box and keeps the cube alone.
NotesAThinWrap() {
  local corners='0 0 0\n10 0 0\n0 10 0\n10 10 0\n0 0 10\n10 0 10\n0 10 10\n10 10 10\n'
  local sides='1 3 4\n1 4 2\n5 6 8\n5 8 7\n1 2 6\n1 6 5\n3 7 8\n3 8 4\n1 5 7\n1 7 3\n2 4 8\n2 8 6\n'
  {
    printf "$corners" | sed 's/^/v /'
    printf "$corners" | awk '{ printf "v %g %g %g\n", 4 + $1 / 10, 4 + $2 / 10, 4 + $3 / 10 }'
    printf "$sides" | sed -n '1,2p;5,$p' | sed 's/^/f /'
    printf "$sides" | awk '{ printf "f %d %d %d\n", $1 + 8, $2 + 8, $3 + 8 }'
  } >open_box.obj
  expect_exit 0 open_box.obj resilient_insertion=yes wrap_outside_component=yes wrap_optimisation_effort=0
  grep -qE "^note: the wrap kept a volume of 1, 0.1 % of the input's bounding box \(1e\+03\)" stderr ||
    fail "no note of the volume that the wrap kept"
  # The run is kept to one sub-domain, as every wrap is: the mesher says so, and the command only when asked.
  ! grep -q 'Forcing the number of parallel subdomains to 1.' stderr || fail "the notice shows at the default verbosity"
  expect_exit 0 open_box.obj resilient_insertion=yes wrap_outside_component=yes wrap_optimisation_effort=0 verbose=5
  grep -q 'Forcing the number of parallel subdomains to 1.' stderr || fail "the notice is not shown at verbose=5"
}

ReportsFailedCompute() {
  printf '%bf 1 3 2\nf 1 2 4\nf 2 3 4\n' "$corners" >open.obj
  : >empty.obj
  for file in open.obj empty.obj; do
    expect_exit 1 $file out.vtk
    expect_summary 'status=-1 vertices=0 tetrahedra=0 pyramids=0 prisms=0 hexahedra=0'
    grep -q '^error -' stderr || fail "$file: no error message"
  done
}

# The host inherits an ignored signal, so only the ones that reach its own handler count.
StopsOnInterrupt() {
  trap '' INT
  "$host" "$elbow" out.vtk max_size=0.02 >stdout 2>stderr &
  local code=0
  while kill -INT $! 2>/dev/null; do sleep 0.05; done
  wait $! || code=$?
  [[ $code == 1 && ! -e out.vtk ]] || fail "exit code $code"
  expect_summary 'status=-200 vertices=0 tetrahedra=0 pyramids=0 prisms=0 hexahedra=0'
}

"$3"
