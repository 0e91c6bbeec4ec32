; HELLO.COM: the console, page zero and the command tail.
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld de,Hello
        call Print
        ld c,12                 ; version
        call BDOS
        call Hex16
        call Crlf
        ld de,Top
        call Print
        ld hl,(6)
        call Hex16
        ld a,' '
        call PutC
        ld hl,(1)
        call Hex16
        call Crlf
        ld de,Tail
        call Print
        ld a,(TAIL)
        call Hex8
        ld a,'['
        call PutC
        ld hl,TAIL+1
        ld a,(TAIL)
        ld b,a
        inc b
t_loop:
        dec b
        jr z,t_end
        ld a,(hl)
        call PutC
        inc hl
        jr t_loop
t_end:
        ld a,']'
        call PutC
        call Crlf
        ld hl,FCB1              ; the two file names CP/M parsed
        call ShowFcb
        ld hl,FCB2
        call ShowFcb
        ld a,9                  ; a tab
        call PutC
        ld a,'T'
        call PutC
        call Crlf
        ld de,BiosText          ; the BIOS found through 0x0001
        call Print
        ld a,3                  ; CONST: no key waiting
        call Bios
        call Hex8
        ld a,' '
        call PutC
        ld c,'B'                ; CONOUT
        ld a,9
        call Bios
        ld c,'I'
        ld a,9
        call Bios
        ld c,'X'                ; LIST: nowhere
        ld a,12
        call Bios
        ld a,' '
        call PutC
        ld a,24                 ; SELDSK: no disc for sector access
        call Bios
        call Hex16
        ld a,' '
        call PutC
        ld a,36                 ; READ: refused
        call Bios
        call Hex8
        call Crlf
        ret                     ; back through the CCP's return address

ShowFcb:
        ld a,(hl)
        call Hex8
        ld a,':'
        call PutC
        ld b,11
sf_loop:
        inc hl
        ld a,(hl)
        call PutC
        djnz sf_loop
        jp Crlf

Hello:  defm "Hello from CP/M$"
Top:    defm 13,10,"top $"
Tail:   defm "tail $"
BiosText: defm "bios $"
