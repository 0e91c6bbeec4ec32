; LINES.COM: a line read with function 10 and shown, then a warm boot
; (function 0). In a batch job with XSUB (or RSX.COM) the line comes from
; the job.
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld de,Buf
        ld c,10
        call BDOS
        ld a,10
        call PutC
        ld de,Got
        call Print
        ld hl,Buf+1
        ld b,(hl)
        inc b
l_char:
        dec b
        jr z,l_end
        inc hl
        ld a,(hl)
        call PutC
        jr l_char
l_end:
        ld a,']'
        call PutC
        call Crlf
        ld c,0
        jp BDOS

Got:    defm "got [$"
Buf:    defb 80,0
        defs 80
