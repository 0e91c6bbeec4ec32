; FILES.COM: files made, written, read, read and written at random,
; renamed, searched for and deleted.
        org 0x0100
        jp Main
        include 'cpm.inc'

; Fcb: call BDOS function C with the FCB at Fcb and print label HL and A.
Fn:
        push hl
        ld de,Fcb
        call BDOS
        pop hl
        push af
        ex de,hl
        call Print
        pop af
        push af
        call Hex8
        call Crlf
        pop af
        ret

ClearFcb:                       ; FCB = the name at HL, everything else 0
        push hl
        ld hl,Fcb
        ld b,36
cf_zero:
        ld (hl),0
        inc hl
        djnz cf_zero
        pop hl
        ld de,Fcb+1
        ld bc,11
        ldir
        ret

Main:
        ld hl,NameTest
        call ClearFcb
        ld c,19
        ld hl,LDelete
        call Fn                 ; FF: nothing to delete
        ld c,22
        ld hl,LMake
        call Fn
        ld b,20                 ; 20 records: record n is full of 'A'+n
        ld c,'A'
w_rec:
        push bc
        ld hl,0x0080
        ld b,128
w_fill:
        ld (hl),c
        inc hl
        djnz w_fill
        ld c,21
        ld de,Fcb
        call BDOS
        pop bc
        or a
        jr nz,w_fail
        inc c
        djnz w_rec
w_fail:
        ld hl,LWrote
        call Report
        ld c,16
        ld hl,LClose
        call Fn
        ld hl,NameTest
        call ClearFcb
        ld c,15
        ld hl,LOpen
        call Fn
        ld a,(Fcb+15)
        ld hl,LRc
        call Report
        ld de,Fcb               ; read them back and check them
        call ReadBack
        push af
        ld a,b
        ld hl,LRead
        call Report
        pop af
        ld hl,LEof
        call Report
        ld hl,0x0080            ; record 30 at random: the gap reads as zeros
        ld b,128
z_fill:
        ld (hl),'Z'
        inc hl
        djnz z_fill
        ld hl,30
        ld (Fcb+33),hl
        xor a
        ld (Fcb+35),a
        ld c,34
        ld hl,LWrand
        call Fn
        ld hl,25
        ld (Fcb+33),hl
        ld c,33
        ld hl,LRrand
        call Fn
        ld a,(0x0080)
        ld hl,LByte
        call Report
        ld hl,5
        ld (Fcb+33),hl
        ld c,33
        ld hl,LRrand
        call Fn
        ld a,(0x0080)
        ld hl,LByte
        call Report
        ld c,16
        ld hl,LClose
        call Fn
        ld c,35
        ld hl,LSize
        call Fn
        ld hl,(Fcb+33)
        call Hex16
        call Crlf
        ld hl,NameTest          ; rename TEST.DAT to RENAMED.DAT
        call ClearFcb
        ld hl,NameRenamed
        ld de,Fcb+17
        ld bc,11
        ldir
        ld c,23
        ld hl,LRename
        call Fn
        ld hl,NameTest
        call ClearFcb
        ld c,15
        ld hl,LOpen
        call Fn                 ; FF: gone
        ld hl,NameAll           ; search *.DAT
        call ClearFcb
        ld c,17
s_next:
        ld de,Fcb
        call BDOS
        push af
        call Hex8
        pop af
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
        ld a,' '
        call PutC
        ld c,18
        jr s_next
s_end:
        call Crlf
        ld hl,NameZero          ; names a PC could not read are refused
        call ClearFcb
        ld c,22
        ld hl,LMake
        call Fn
        ld hl,NameRenamed
        call ClearFcb
        ld hl,NameColon
        ld de,Fcb+17
        ld bc,11
        ldir
        ld c,23
        ld hl,LRename
        call Fn
        ld hl,NameKeep          ; keep.txt: one record of text

        call ClearFcb
        ld c,22
        ld hl,LMake
        call Fn
        ld hl,KeepText
        ld de,0x0080
        ld bc,128
        ldir
        ld c,21
        ld hl,LWrite
        call Fn
        ld c,16
        ld hl,LClose
        call Fn
        ld hl,NameRenamed
        call ClearFcb
        ld c,19
        ld hl,LDelete
        call Fn
        ld c,15
        ld hl,LOpen
        call Fn                 ; FF: deleted
        ld de,Done
        call Print
        rst 0

NameTest:       defm "TEST    DAT"
NameRenamed:    defm "RENAMED DAT"
NameAll:        defm "????????DAT"
NameKeep:       defm "keep    txt"
NameZero:       defs 11,0
NameColon:      defm "A:B     DAT"
LDelete:        defm "delete $"
LMake:          defm "make $"
LWrote:         defm "wrote $"
LWrite:         defm "write $"
LClose:         defm "close $"
LOpen:          defm "open $"
LRc:            defm "rc $"
LRead:          defm "read $"
LEof:           defm "eof $"
LWrand:         defm "wrand $"
LRrand:         defm "rrand $"
LByte:          defm "byte $"
LSize:          defm "size $"
LRename:        defm "rename $"
Done:           defm "done$"
KeepText:       defm "Kept by a CP/M program.",13,10
                defs 128-25,0x1A
Fcb:            defs 36
