; CONSOLE.COM: console output's control codes, the keyboard through BDOS
; functions 10, 11, 1 and 6, then a loop that only Esc held down ends.
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld de,Junk              ; a form feed clears the screen
        call Print
        ld de,Codes             ; backspace, tab, bell
        call Print
        ld e,'!'                ; direct output
        ld c,6
        call BDOS
        call Crlf
        ld de,AskLine
        call Print
        ld de,Buf
        ld c,10
        call BDOS
        ld a,10
        call PutC
        ld de,LLine
        call Print
        ld a,(Buf+1)
        call Hex8
        ld a,'['
        call PutC
        ld hl,Buf+2
        ld a,(Buf+1)
        or a
        jr z,l_end
        ld b,a
l_char:
        ld a,(hl)
        call PutC
        inc hl
        djnz l_char
l_end:
        ld a,']'
        call PutC
        call Crlf
        ld c,11                 ; nothing typed yet
        call BDOS
        ld hl,LStatus
        call Report
        ld de,AskKey
        call Print
k_wait:
        ld c,11
        call BDOS
        or a
        jr z,k_wait
        push af
        ld c,1                  ; the key, shown as it is read
        call BDOS
        ld b,a
        pop af
        push bc
        call Hex8
        ld a,' '
        call PutC
        pop af
        call Hex8
        call Crlf
        ld de,AskDirect
        call Print
d_wait:
        ld e,0xFF               ; direct input: no echo
        ld c,6
        call BDOS
        or a
        jr z,d_wait
        call Hex8
        call Crlf
        ld de,Looping
        call Print
        ei
Forever:
        jr Forever

Junk:           defm "junk",12,"$"
Codes:          defm "abx",8,"c",9,"d",7,"e$"
AskLine:        defm "line? $"
LLine:          defm "line $"
LStatus:        defm "status $"
AskKey:         defm "key? $"
AskDirect:      defm "direct? $"
Looping:        defm "looping$"
Buf:            defb 8,0
                defs 8
