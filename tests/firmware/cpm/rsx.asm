; RSX.COM: a resident system extension made as CP/M's XSUB makes itself.
; It copies its resident part to below the CCP ((0x0006) - 0x806, where
; this machine keeps the CCP's entries), takes over the BDOS jump at
; 0x0005 (function 10 reads the next line of the batch job, A:$$$.SUB,
; while it has one, taking it off the file as the CCP does) and the BIOS's
; warm boot (it says "(rsx active)" and goes to the CCP's entry at
; CCP+3, without a warm boot, so that it stays for the next program).
RES:    equ 0xF400              ; where the resident part runs
CCP:    equ 0xF600              ; where it was assembled to find the CCP
        org 0x0100
        ld hl,(6)
        ld de,-0x806
        add hl,de
        ld de,CCP
        or a
        sbc hl,de
        ld de,NoCcp
        jr nz,Fail
        ld hl,(6)               ; the BDOS it passes calls on to
        ld (ResImage+ResBdos+1-RES),hl
        ld hl,ResImage
        ld de,RES
        ld bc,ResEnd-RES
        ldir
        ld hl,(1)               ; WBOOT's jump (0x0001 leads to it)
        inc hl
        ld de,ResWarm
        ld (hl),e
        inc hl
        ld (hl),d
        ld hl,ResEntry          ; programs' BDOS calls
        ld (6),hl
        ld de,Installed
        ld c,9
        call 5
        rst 0                   ; a warm boot: through ResWarm now
Fail:
        ld c,9
        jp 5
NoCcp:          defm "The CCP is not where RSX expects it",13,10,"$"
Installed:      defm "rsx installed$"

ResImage:
        org RES
ResEntry:
        ld a,c
        cp 26
        jr z,re_dma
        cp 10
        jr z,re_line
ResBdos:
        jp 0
re_dma:                         ; (CP/M 2.2 cannot tell the DMA address)
        ld (ResDma),de
        jr ResBdos
re_line:
        ld (ResBuf),de
        ld de,ResRec
        ld c,26
        call ResBdos
        ld hl,ResFcb+12
        ld b,24
rl_zero:
        ld (hl),0
        inc hl
        djnz rl_zero
        ld de,ResFcb
        ld c,15
        call ResBdos
        inc a
        jr z,rl_keys
        ld a,(ResFcb+15)        ; its last record
        or a
        jr z,rl_keys
        dec a
        ld (ResFcb+32),a
        ld de,ResFcb
        ld c,20
        call ResBdos
        or a
        jr nz,rl_keys
        xor a                   ; taken off: S2 0, one record less, closed
        ld (ResFcb+14),a
        ld hl,ResFcb+15
        dec (hl)
        ld de,ResFcb
        ld c,16
        call ResBdos
        call rl_dma
        ld hl,(ResBuf)          ; the line into the program's buffer
        ld c,(hl)
        ld a,(ResRec)
        cp c
        jr c,rl_fits
        ld a,c
rl_fits:
        inc hl
        ld (hl),a
        or a
        ret z
        ld c,a
        ld b,0
        inc hl
        ex de,hl
        ld hl,ResRec+1
        ldir
        ret
rl_keys:                        ; no job: the keyboard
        call rl_dma
        ld de,(ResBuf)
        ld c,10
        jr ResBdos
rl_dma:
        ld de,(ResDma)
        ld c,26
        jr ResBdos
ResWarm:
        ld sp,ResStack
        ld hl,0x0080
        ld (ResDma),hl
        ld a,0xC3
        ld (5),a
        ld hl,ResEntry
        ld (6),hl
        ld de,Active
        ld c,9
        call ResBdos
        ld a,(4)
        ld c,a
        jp CCP+3
Active:         defm 13,10,"(rsx active)",13,10,"$"
ResDma:         defw 0x0080
ResBuf:         defw 0
ResFcb:         defb 1
                defm "$$$     SUB"
                defs 24
ResRec:         defs 128
                defs 32
ResStack:
ResEnd:
