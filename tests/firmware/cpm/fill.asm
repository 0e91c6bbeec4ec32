; FILL.COM: FILL.DAT written until the disc is full, then one more file
; made in a full folder.
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld de,Fcb
        ld c,22
        call BDOS
        ld hl,LMake
        call Report
        ld hl,0                 ; records written
w_next:
        push hl
        ld de,0x0080            ; record n: 128 x the low byte of n
        ld b,128
w_fill:
        ld a,l
        ld (de),a
        inc de
        djnz w_fill
        ld de,Fcb
        ld c,21
        call BDOS
        pop hl
        or a
        jr nz,w_end
        inc hl
        jr w_next
w_end:
        push af
        ld de,LRecords
        push hl
        call Print
        pop hl
        call Hex16
        call Crlf
        pop af
        ld hl,LWrite
        call Report
        ld de,Fcb
        ld c,16
        call BDOS
        ld hl,LClose
        call Report
        ld de,More
        ld c,22
        call BDOS
        ld hl,LMake
        call Report
        rst 0

LMake:          defm "make $"
LRecords:       defm "records $"
LWrite:         defm "write $"
LClose:         defm "close $"
Fcb:            defb 0
                defm "FILL    DAT"
                defs 24
More:           defb 0
                defm "MORE    DAT"
                defs 24
