; CTRL.COM: control characters typed to a program through BDOS functions
; 1 (three keys), 6 (two keys, direct input) and 10 (two lines), each
; shown in hexadecimal.
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld de,Ask1
        call Print
        ld b,3
f1_key:
        push bc
        ld c,1
        call BDOS
        call Space
        pop bc
        djnz f1_key
        call Crlf
        ld de,Ask6
        call Print
        ld b,2
f6_key:
        push bc
f6_wait:
        ld e,0xFF
        ld c,6
        call BDOS
        or a
        jr z,f6_wait
        call Space
        pop bc
        djnz f6_key
        call Crlf
        call Line
Line:
        ld de,Ask10
        call Print
        ld de,Buf
        ld c,10
        call BDOS
        ld a,10
        call PutC
        ld de,Got
        call Print
        ld hl,Buf+1
        ld a,(hl)
        ld b,a
        inc b
l_byte:
        ld a,(hl)
        call Space
        inc hl
        djnz l_byte
        jp Crlf

Space:                          ; A in hexadecimal, then a space
        call Hex8
        ld a,' '
        jp PutC

Ask1:           defm "f1? $"
Ask6:           defm "f6? $"
Ask10:          defm "f10? $"
Got:            defm "got $"
Buf:            defb 12,0
                defs 12
