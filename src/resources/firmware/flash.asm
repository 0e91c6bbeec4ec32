; ==========================================================================
; Flash: finding the chips, and the settings record in block 1.
;
; Each 1 MB chip answers 0x89, 0xA2 (Intel 28F008SA) to an identifier read.
; Block 1 (flash offsets 0x10000-0x1FFFF, flash pages 4-7) holds the
; settings as a log of 16-byte records written one after the other:
;
;   0     'S'
;   1     record version, 1
;   2     text colour        (hardware colour number 0-31)
;   3     background colour
;   4     border colour
;   5-14  0xFF (free for later versions)
;   15    check byte: the 16 bytes add up to 0 (modulo 256)
;
; The last valid record counts. A new record goes to the first free place
; (16 bytes of 0xFF); only when the block is full is it erased and the
; record written at its start. A record cut short by a power cut fails its
; check and the one before it stays in force.
;
; While a chip is in its status or identifier mode its bytes do not read as
; data -- and that includes the operands of the firmware's own instructions,
; which live in chip 0. So the few instructions that run between a command
; and the return to array mode are copied to RAM (FLASHRAM) and run there,
; with interrupts off.
; ==========================================================================

SET_RECORDS:    equ 4096

FLASHRAM:       equ VARS+0x280  ; the RAM copy of FlashRamCode

; FlashRamCode: copied to FLASHRAM before use.
; FR_COMMAND: command A then byte E at HL (0x40 and the byte to program, or
; 0x20 and 0xD0 to erase HL's block), wait for the chip to be ready, back to
; array mode. C set when it never got ready.
; FR_IDENT: B, C = the two identifier bytes of HL's chip.
FlashRamCode:
        ld (hl),a
        ld (hl),e
        ld bc,0
fr_wait:
        ld a,(hl)               ; the status register: bit 7 = ready
        rla
        jr c,fr_ready
        dec bc
        ld a,b
        or c
        jr nz,fr_wait
        ld (hl),0xFF
        scf
        ret
fr_ready:
        ld (hl),0xFF            ; read array
        or a
        ret
fr_ident:
        ld (hl),0x90            ; read identifier
        ld b,(hl)
        inc hl
        ld c,(hl)
        dec hl
        ld (hl),0xFF
        ret
FlashRamEnd:
FR_COMMAND:     equ FLASHRAM    ; (an equ may only use labels defined before it)
FR_IDENT:       equ FLASHRAM+fr_ident-FlashRamCode

; FlashRamSetup: the RAM copy in place. Preserves AF DE HL.
FlashRamSetup:
        push hl
        push de
        ld hl,FlashRamCode
        ld de,FLASHRAM
        ld bc,FlashRamEnd-FlashRamCode
        ldir
        pop de
        pop hl
        ret

; FlashProbe: V_FLASHCHIPS (1 or 2) and V_FLASHID (chip 0 identified).
FlashProbe:
        di
        call FlashRamSetup
        ld a,SETPAGE            ; chip 0, outside the locked block
        out (P_BANK2),a
        ld hl,0x8000
        call FR_IDENT
        xor a
        ld (V_FLASHID),a
        ld a,b
        cp 0x89
        jr nz,fp_chip1
        ld a,c
        cp 0xA2
        jr nz,fp_chip1
        ld a,1
        ld (V_FLASHID),a
fp_chip1:
        ld a,0x40               ; flash page 64: the second chip, if there is one
        out (P_BANK2),a
        call FR_IDENT
        ld a,b
        ld b,1
        cp 0x89
        jr nz,fp_count
        inc b
fp_count:
        ld a,b
        ld (V_FLASHCHIPS),a
        call RestBank
        ei
        ret

; SetRecordAddr: map record HL (0-4095) into slot 2; HL = its address.
SetRecordAddr:
        ld a,h                  ; page = 4 + record / 1024
        rrca
        rrca
        and 3
        add a,SETPAGE
        out (P_BANK2),a
        ld a,h
        and 3
        ld h,a
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl               ; (record mod 1024) x 16
        set 7,h
        ret

; LoadSettings: the console colours from the last valid record (defaults
; when there is none), and V_SETFREE.
LoadSettings:
        ld a,23                 ; white on dark blue
        ld (V_FG),a
        ld a,8
        ld (V_BG),a
        ld (V_BORDER),a
        ld hl,0
ls_record:
        ld (V_SETFREE),hl
        ld de,SET_RECORDS
        or a
        sbc hl,de
        jr nc,ls_done           ; block full
        add hl,de
        call SetRecordAddr
        push hl                 ; free: sixteen times 0xFF
        ld b,16
        ld a,0xFF
ls_free:
        and (hl)
        inc hl
        djnz ls_free
        pop hl
        inc a
        jr z,ls_done            ; the first free place ends the log
        call CheckRecord
        jr nz,ls_next
        inc hl
        inc hl
        ld de,V_FG
        ld bc,3
        ldir
ls_next:
        ld hl,(V_SETFREE)
        inc hl
        jr ls_record
ls_done:
        jp RestBank

; CheckRecord: Z when the record at HL is valid. Preserves HL.
CheckRecord:
        ld a,(hl)
        cp 'S'
        ret nz
        inc hl
        ld a,(hl)
        dec hl
        cp 1
        ret nz
        push hl
        ld b,16
        xor a
cr_sum:
        add a,(hl)
        inc hl
        djnz cr_sum
        pop hl
        or a
        ret nz
        push hl
        inc hl
        inc hl
        ld b,3
cr_range:
        ld a,(hl)
        inc hl
        cp 32
        jr nc,cr_bad
        djnz cr_range
        pop hl
        xor a
        ret
cr_bad:
        pop hl
        or 1
        ret

; SaveSettings: a new record with the console colours. C set when the flash
; did not take it.
SaveSettings:
        ld hl,V_TMP             ; build the record in RAM
        ld (hl),'S'
        inc hl
        ld (hl),1
        inc hl
        ex de,hl
        ld hl,V_FG
        ld bc,3
        ldir
        ex de,hl
        ld b,10
ss_pad:
        ld (hl),0xFF
        inc hl
        djnz ss_pad
        ld hl,V_TMP
        ld b,15
        xor a
ss_sum:
        add a,(hl)
        inc hl
        djnz ss_sum
        neg
        ld (hl),a
        di
        call FlashRamSetup
        ld hl,(V_SETFREE)
        ld de,SET_RECORDS
        or a
        sbc hl,de
        jr c,ss_room
        ld hl,0                 ; full: erase the block, start again
        ld (V_SETFREE),hl
        call SetRecordAddr
        ld a,0x20               ; block erase, confirmed
        ld e,0xD0
        call FR_COMMAND
        jr c,ss_fail
        ld a,(hl)
        inc a
        jr nz,ss_failset
ss_room:
        ld hl,(V_SETFREE)
        call SetRecordAddr
        ld de,V_TMP
        ld b,16
ss_byte:
        ld a,(de)
        cp 0xFF
        jr z,ss_skip            ; erased already
        push bc
        push de
        ld e,a
        ld a,0x40               ; program this byte
        call FR_COMMAND
        pop de
        pop bc
        jr c,ss_fail
ss_skip:
        ld a,(de)
        cp (hl)
        jr nz,ss_failset
        inc hl
        inc de
        djnz ss_byte
        ld hl,(V_SETFREE)
        inc hl
        ld (V_SETFREE),hl
        call RestBank
        ei
        or a
        ret
ss_failset:
        ld hl,(V_SETFREE)       ; skip the damaged place next time
        inc hl
        ld (V_SETFREE),hl
ss_fail:
        call RestBank
        ei
        scf
        ret

; ApplyColours: palette 0 and 1 and the border from V_BG, V_FG, V_BORDER.
ApplyColours:
        ld a,(V_BG)
        out (P_PAL+0),a
        ld a,(V_FG)
        out (P_PAL+1),a
        ld a,(V_BORDER)
        and 0x1F
        or 0x40                 ; picture on
        out (P_VIDEO),a
        ret
