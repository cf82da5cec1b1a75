#!/usr/bin/env bash
# Writes the stubs through which a binary calls Qt Network and QCoro's network part without naming them
# among its libraries (engine/network_libraries.h): one hidden function for each of their functions that
# the objects call, which jumps through a slot that first holds a resolver and then the function itself.
# Fails when the objects use data of those libraries or take the address of one of their functions: both
# are bound when the binary loads, before the libraries are there (connect to their signals by name).
# Usage: generate.sh <output .S> <library>... -- <object or archive>...
set -euo pipefail
out=$1
shift
libraries=()
while [ "$1" != "--" ]; do
  libraries+=("$1")
  shift
done
shift

defined() { nm -D --defined-only "${libraries[@]}" | awk -v kinds="$1" 'NF == 3 && index(kinds, $2) { sub(/@.*/, "", $3); print $3 }' | sort -u; }
undefined=$(nm --undefined-only --format=just-symbols "$@" 2>/dev/null | grep -v ':$' | sort -u)
functions=$(comm -12 <(defined TWi) <(echo "$undefined"))
data=$(comm -12 <(defined BDRVGSu) <(echo "$undefined"))
if [ -n "$data" ]; then
  echo "network stubs: the objects use data of the network libraries, bound at load:" >&2
  echo "$data" | c++filt | sed 's/^/  /' >&2
  exit 1
fi
taken=$(readelf -rW "$@" 2>/dev/null | awk 'NF >= 5 && $3 ~ /^R_X86_64_/ && $3 != "R_X86_64_PLT32" { print $5 }' |
  sort -u | comm -12 - <(echo "$functions"))
if [ -n "$taken" ]; then
  echo "network stubs: the objects take the address of network functions (connect to signals by name):" >&2
  echo "$taken" | c++filt | sed 's/^/  /' >&2
  exit 1
fi

{
  echo "# Written by tools/network-stubs/generate.sh; do not edit."
  echo "	.text"
  i=0
  slots=""
  names=""
  for name in $functions; do
    slots+=".Lslot$i:	.quad	.Lresolve$i"$'\n'
    names+=".Lname$i:	.asciz	\"$name\""$'\n'
    cat <<STUB
	.globl	$name
	.hidden	$name
	.type	$name, @function
$name:
	jmp	*.Lslot$i(%rip)
.Lresolve$i:
	leaq	.Lname$i(%rip), %r11
	leaq	.Lslot$i(%rip), %r10
	jmp	.Lresolve
	.size	$name, .-$name
STUB
    i=$((i + 1))
  done
  # The resolver keeps every argument register, finds the function (loading the libraries at the first
  # call) and jumps to it, so it returns straight to the stub's caller. On entry the stack is as at the
  # stub's entry: seven pushes and the vector registers' area leave it aligned for the call.
  cat <<'RESOLVE'
.Lresolve:
	pushq	%rdi
	pushq	%rsi
	pushq	%rdx
	pushq	%rcx
	pushq	%r8
	pushq	%r9
	pushq	%rax
	subq	$128, %rsp
	movdqu	%xmm0, 0(%rsp)
	movdqu	%xmm1, 16(%rsp)
	movdqu	%xmm2, 32(%rsp)
	movdqu	%xmm3, 48(%rsp)
	movdqu	%xmm4, 64(%rsp)
	movdqu	%xmm5, 80(%rsp)
	movdqu	%xmm6, 96(%rsp)
	movdqu	%xmm7, 112(%rsp)
	movq	%r11, %rdi
	movq	%r10, %rsi
	call	mirrowNetworkFunction@PLT
	movq	%rax, %r11
	movdqu	0(%rsp), %xmm0
	movdqu	16(%rsp), %xmm1
	movdqu	32(%rsp), %xmm2
	movdqu	48(%rsp), %xmm3
	movdqu	64(%rsp), %xmm4
	movdqu	80(%rsp), %xmm5
	movdqu	96(%rsp), %xmm6
	movdqu	112(%rsp), %xmm7
	addq	$128, %rsp
	popq	%rax
	popq	%r9
	popq	%r8
	popq	%rcx
	popq	%rdx
	popq	%rsi
	popq	%rdi
	jmp	*%r11
RESOLVE
  echo "	.data"
  echo "	.balign	8"
  printf '%s' "$slots"
  echo "	.section	.rodata.str1.1,\"aMS\",@progbits,1"
  printf '%s' "$names"
  echo "	.section	.note.GNU-stack,\"\",@progbits"
} >"$out.tmp"
mv "$out.tmp" "$out"
