; WHERE.COM [file]: the current drive as the program sees it (function 25
; and page zero's 0x0004), then the file named first made on the drive
; its name gives (the current one unless it names one) with a record.
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld c,25
        call BDOS
        ld hl,LDisc
        call Report
        ld a,(0x0004)
        ld hl,LPage
        call Report
        ld a,(FCB1+1)
        cp ' '
        ret z
        ld de,FCB1
        ld c,19
        call BDOS
        ld de,FCB1
        ld c,22
        call BDOS
        ld hl,LMake
        call Report
        ld hl,Text
        ld de,0x0080
        ld bc,128
        ldir
        ld de,FCB1
        ld c,21
        call BDOS
        ld de,FCB1
        ld c,16
        call BDOS
        ld hl,LClose
        jp Report

LDisc:          defm "disc $"
LPage:          defm "page zero $"
LMake:          defm "make $"
LClose:         defm "close $"
Text:           defm "Written by WHERE.COM.",13,10
                defs 128-23,0x1A
