; MKSUB.COM: a batch job written as CP/M's SUBMIT.COM writes it: A:$$$.SUB,
; one record a line (its length, the characters, a 0), the last line
; first. The prompt then runs it.
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld de,Fcb
        ld c,19
        call BDOS
        ld de,Fcb
        ld c,22
        call BDOS
        ld hl,Last
        call Record
        ld hl,First
        call Record
        ld de,Fcb
        ld c,16
        call BDOS
        ld hl,LDone
        jp Report

; Record: the line at HL (its length first) written as the next record.
Record:
        push hl
        ld hl,0x0080
        ld b,128
r_zero:
        ld (hl),0
        inc hl
        djnz r_zero
        pop hl
        ld c,(hl)
        inc c
        ld b,0
        ld de,0x0080
        ldir
        ld de,Fcb
        ld c,21
        jp BDOS

First:  defb 18
        defm "SAVE 1 FROMSUB.COM"
Last:   defb 13
        defm "ERA MKSUB.COM"
LDone:  defm "job written $"
Fcb:    defb 1
        defm "$$$     SUB"
        defs 24
