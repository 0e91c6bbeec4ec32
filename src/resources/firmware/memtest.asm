; ==========================================================================
; The memory test, 0x41D6-0x472C.
;
; It finds the RAM size (page 64 answers only on a 2 MB machine), tests
; every page through slot 2 (every fourth byte, inverted and put back, so
; nothing is lost, not even the line table or this stack), shows its
; progress on the screen and takes it off again, stores the number of
; pages at RAM offset 7 and clears RAM offsets 0xC000-0xC500. The start-up
; then goes on at 0x472D and relies on nothing else, so that the emulator's
; fast-boot shortcut, which does just those things, can skip this part.
; Interrupts stay off throughout.
; ==========================================================================

MT_PAGES:       equ V_TMP+48    ; (cleared at the end, like all of VARS)
MT_PAGE:        equ V_TMP+49
MT_FAULT:       equ V_TMP+50
MT_TEXT:        equ V_TMP+52
MT_ROW:         equ 14
MT_COL:         equ 26

        defs 0x41D6-$, 0xFF     ; (fails to assemble unless this is 0x41D6)
MemTest:
        ld a,0xC0               ; RAM page 64
        out (P_BANK2),a
        ld hl,0x8000
        ld c,(hl)
        ld a,c
        cpl
        ld (hl),a
        cp (hl)
        ld (hl),c
        ld a,64
        jr nz,mt_size
        ld a,128
mt_size:
        ld (MT_PAGES),a
        xor a
        ld (MT_FAULT),a
        ld b,MT_ROW
        ld c,MT_COL
        ld e,0
        ld hl,S_MemTest
        call DrawString
        xor a
mt_page:
        ld (MT_PAGE),a
        or 0x80
        out (P_BANK2),a
        ld hl,0x8000
mt_byte:
        ld a,(hl)
        ld c,a
        cpl
        ld (hl),a
        cp (hl)
        jr z,mt_good
        ld a,1
        ld (MT_FAULT),a
mt_good:
        ld (hl),c
        inc l
        inc l
        inc l
        inc l
        jr nz,mt_byte
        inc h
        ld a,h
        cp 0xC0
        jr nz,mt_byte
        call mt_progress
        ld a,(MT_PAGES)
        ld b,a
        ld a,(MT_PAGE)
        inc a
        cp b
        jr c,mt_page
        ld a,(MT_FAULT)         ; a fault: a long low beep, then go on
        or a
        jr z,mt_done
        ld a,SYS_BEEP_ON
        out (P_SYS),a
        ld b,171
        call PollTicks
        ld a,SYS_BEEP_OFF
        out (P_SYS),a
mt_done:
        ld b,MT_ROW             ; the progress off the screen again
        call ClearRow
        ld b,MT_ROW+1
        call ClearRow
        ld a,0x80               ; RAM page 0: the size at offset 7
        out (P_BANK2),a
        ld a,(MT_PAGES)
        ld (0x8007),a
        call RestBank
        ld hl,VARS              ; 0xC000-0xC500 to 0: nothing here lives on
        ld de,VARS+1
        ld bc,0x500
        ld (hl),0
        ldir
        jp AfterBoot

; The pages tested so far, in KB, and a block for each 1/64 of the memory.
mt_progress:
        ld a,(MT_PAGE)
        inc a
        call PagesToKB
        ld de,MT_TEXT
        ld b,4
        call DecToMem
        xor a
        ld (de),a
        ld hl,MT_TEXT
        ld b,MT_ROW
        ld c,MT_COL+16
        ld e,0
        call DrawString
        ld a,(MT_PAGES)
        ld b,a
        ld a,(MT_PAGE)
        bit 7,b
        jr z,mt_bar
        srl a
mt_bar:
        add a,8
        ld c,a
        ld b,MT_ROW+1
        ld a,0x7F
        ld e,0
        jp DrawChar

        defs 0x472D-$, 0xFF     ; (fails to assemble if the test outgrows its room)

; ==========================================================================
; 0x472D: the rest of the start-up. Known here: the banks, the stack
; pointer, RAM offsets 0xC000-0xC500 are 0 and RAM offset 7 holds the RAM
; size in pages. Everything else is set up again.
; ==========================================================================
AfterBoot:
        di
        ld sp,STACKTOP
        ld a,0x80
        out (P_BANK2),a
        ld a,(0x8007)
        ld b,a
        call RestBank
        ld a,b
        cp 128
        jr z,ab_pages
        ld a,64
ab_pages:
        ld (V_RAMPAGES),a
        ld a,0xFF
        ld (V_LASTSEC),a
        call SetPalette
        call FlashProbe
        call LoadSettings
        call ApplyColours
        ld a,SYS_SCREEN_ON
        out (P_SYS),a
        ld hl,TEXTBUF
        ld de,TEXTBUF+1
        ld bc,SCR_ROWS*SCR_COLS-1
        ld (hl),' '
        ldir
        call ClearBitmap
        ld a,CONPAGE
        call BuildLineTable
        call MouseInit
        call FsInit
        ei
        call KbdInit
        call InitStatus
        ld a,1
        ld (V_CURROW),a
        ld hl,S_Banner1
        call PrintStr
        call PrintSizes
        ld hl,S_Banner2
        call PrintStr
        jp Monitor

; PrintSizes: "RAM 1024 KB, flash 1024 KB".
PrintSizes:
        ld hl,S_Ram
        call PrintStr
        ld a,(V_RAMPAGES)
        call PagesToKB
        call PrintDec
        ld hl,S_FlashSize
        call PrintStr
        ld hl,1024
        ld a,(V_FLASHCHIPS)
        dec a
        jr z,psz_one
        add hl,hl
psz_one:
        call PrintDec
        ld hl,S_KB
        jp PrintStr
