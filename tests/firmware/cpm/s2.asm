; S2.COM: S2.DAT made, written, opened and read with garbage in the FCB's
; S2 byte (offset 14), as a program that never clears it leaves it. Open
; and make clear it (keeping only the write flag, bit 7), so the records
; go to the start of the file.
        org 0x0100
        jp Main
        include 'cpm.inc'
        include 'screen.inc'

; Fn: BDOS function C on Fcb; label HL and the result A printed.
Fn:
        push hl
        ld de,Fcb
        call BDOS
        pop hl
        push af
        call Report
        pop af
        ret
ShowS2:
        ld a,(Fcb+14)
        ld hl,LS2
        jp Report

Main:
        ld de,Fcb
        ld c,19
        call BDOS
        ld a,0x54               ; an assembler's leftovers
        ld (Fcb+14),a
        ld c,22
        ld hl,LMake
        call Fn
        call ShowS2
        ld b,3                  ; records of 'A', 'B', 'C'
        ld a,'A'
w_rec:
        push bc
        push af
        ld hl,0x0080
        ld b,128
w_fill:
        ld (hl),a
        inc hl
        djnz w_fill
        ld de,Fcb
        ld c,21
        call BDOS
        ld (Result),a
        pop af
        inc a
        pop bc
        djnz w_rec
        ld a,(Result)
        ld hl,LWrite
        call Report
        ld c,16
        ld hl,LClose
        call Fn
        xor a                   ; opened again, S2 as garbage
        ld (Fcb+12),a
        ld (Fcb+32),a
        ld a,0x33
        ld (Fcb+14),a
        ld c,15
        ld hl,LOpen
        call Fn
        call ShowS2
        ld de,Fcb               ; read back and checked
        call ReadBack
        push af
        ld a,b
        ld hl,LRead
        call Report
        pop af
        ld hl,LEof
        call Report
        ld a,0x77
        ld (Fcb+14),a
        ld c,35
        ld hl,LSize
        call Fn
        ld hl,(Fcb+33)
        call Hex16
        call Crlf
        ld c,16
        ld hl,LClose
        call Fn
        jp SaveScreen

LMake:          defm "make $"
LS2:            defm "s2 $"
LWrite:         defm "write $"
LClose:         defm "close $"
LOpen:          defm "open $"
LRead:          defm "read $"
LEof:           defm "eof $"
LSize:          defm "size $"
Result:         defb 0
Fcb:            defb 0
                defm "S2      DAT"
                defs 24
