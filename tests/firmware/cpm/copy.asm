; COPY.COM from to: the file named first copied, record by record, to the
; file named second (another drive's, as "copy a.txt b:a.txt").
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld hl,FCB2              ; the second name, before the first's
        ld de,To                ; opening overwrites it
        ld bc,16
        ldir
        ld de,FCB1
        ld c,15
        call BDOS
        cp 0xFF
        ld de,NoFile
        jp z,Print
        ld de,To
        ld c,22
        call BDOS
        cp 0xFF
        ld de,NoMake
        jp z,Print
        ld hl,0
        ld (Count),hl
copy_next:
        ld de,FCB1
        ld c,20
        call BDOS
        or a
        jr nz,copy_end
        ld de,To
        ld c,21
        call BDOS
        or a
        jr nz,copy_end
        ld hl,(Count)
        inc hl
        ld (Count),hl
        jr copy_next
copy_end:
        ld de,To
        ld c,16
        call BDOS
        ld de,Copied
        call Print
        ld hl,(Count)
        call Hex16
        jp Crlf

NoFile:         defm "no such file",13,10,"$"
NoMake:         defm "cannot make it",13,10,"$"
Copied:         defm "records copied $"
Count:          defw 0
To:             defs 36
