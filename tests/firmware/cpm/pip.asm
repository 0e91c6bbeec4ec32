; PIP.COM from to: copies a file record by record as the usual CP/M copier
; does: its stack inside its own image (below 0x0400), 32 records read
; into a buffer, then written, until the end of the file.
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld sp,Stack
        ld hl,FCB2              ; the second name, before the first's
        ld de,To                ; opening overwrites it
        ld bc,16
        ldir
        xor a
        ld (FCB1+32),a
        ld de,FCB1
        ld c,15
        call BDOS
        cp 0xFF
        ld de,NoFile
        jp z,Fail
        ld de,To
        ld c,19
        call BDOS
        ld de,To
        ld c,22
        call BDOS
        cp 0xFF
        ld de,NoMake
        jp z,Fail
p_chunk:
        ld hl,Buffer            ; up to 32 records in
        ld b,0
p_read:
        push bc
        push hl
        ex de,hl
        ld c,26
        call BDOS
        ld de,FCB1
        ld c,20
        call BDOS
        pop hl
        pop bc
        or a
        jr nz,p_write
        ld de,128
        add hl,de
        inc b
        ld a,b
        cp 32
        jr c,p_read
p_write:
        ld a,b                  ; B records out
        or a
        jr z,p_end
        ld (Count),a
        ld hl,Buffer
p_out:
        push bc
        push hl
        ex de,hl
        ld c,26
        call BDOS
        ld de,To
        ld c,21
        call BDOS
        pop hl
        pop bc
        or a
        ld de,NoWrite
        jr nz,Fail
        ld de,128
        add hl,de
        push hl
        ld hl,(Total)
        inc hl
        ld (Total),hl
        pop hl
        djnz p_out
        ld a,(Count)
        cp 32
        jr z,p_chunk
p_end:
        ld de,0x0080
        ld c,26
        call BDOS
        ld de,To
        ld c,16
        call BDOS
        ld de,Copied
        call Print
        ld hl,(Total)
        call Hex16
        call Crlf
        rst 0
Fail:
        call Print
        rst 0

NoFile:         defm "no such file",13,10,"$"
NoMake:         defm "cannot make it",13,10,"$"
NoWrite:        defm "cannot write",13,10,"$"
Copied:         defm "records copied $"
Count:          defb 0
Total:          defw 0
To:             defs 36
                defs 64
Stack:
Buffer:                         ; 32 records after the program
