; DEL.COM pattern: the files the pattern names listed (search first and
; next), then deleted.
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld c,17
s_next:
        ld de,FCB1
        call BDOS
        cp 0xFF
        jr z,s_end
        call EntryAt            ; its name
        inc hl
        ld b,11
s_name:
        ld a,(hl)
        and 0x7F
        call PutC
        inc hl
        djnz s_name
        call Crlf
        ld c,18
        jr s_next
s_end:
        ld de,FCB1
        ld c,19
        call BDOS
        ld hl,LDelete
        jp Report

LDelete:        defm "delete $"
