/*
 * Holds the installer as a PowerShell template and turns it into the finished script text in two
 * passes: the plug-in extension goes in first, then the line ends become CRLF. In the script,
 * $ErrorActionPreference = "Stop" turns cmdlet failures into exceptions, which drive the retry
 * loops and reach the outer catch that logs and shows the message box. The main path waits for the
 * host, checks the destination name, then branches on the source's extension: a .zip is unpacked
 * and searched, anything else is copied straight over the plug-in file. The marker is written only
 * after the copies have succeeded.
 */
#include "net/UpdateInstallerScript.h"

#include <string_view>

#include "net/PluginFileExtension.h"

namespace {

// "@EXT@" stands for the plug-in file's extension. Windows PowerShell 5.1
// reads the file as UTF-8 through its byte-order mark; the text stays ASCII.
// The waits (60 tries and 40 tries, 500 ms apart) keep a file that the
// closing host still holds from failing the update.
constexpr std::string_view kScriptTemplate = R"PS1(param(
    [Parameter(Mandatory = $true)][int]$RhinoPid,
    [Parameter(Mandatory = $true)][string]$SourcePath,
    [Parameter(Mandatory = $true)][string]$DestPath,
    [Parameter(Mandatory = $true)][string]$LogPath,
    [Parameter(Mandatory = $true)][string]$MarkerPath,
    [string]$ExpectedVersion = ""
)

$ErrorActionPreference = "Stop"
$MaxPackageBytes = 1073741824

function Write-Log([string]$Message) {
    try {
        $line = "[" + (Get-Date -Format "yyyy-MM-ddTHH:mm:ss") + "] " + $Message + "`r`n"
        [System.IO.File]::AppendAllText($LogPath, $line, (New-Object System.Text.UTF8Encoding($false)))
    } catch { }
}

function Wait-FileUnlocked([string]$Path) {
    if (-not (Test-Path -LiteralPath $Path -PathType Leaf)) { return }
    for ($i = 0; $i -lt 60; $i++) {
        try {
            $stream = [System.IO.File]::Open($Path, [System.IO.FileMode]::Open,
                [System.IO.FileAccess]::ReadWrite, [System.IO.FileShare]::None)
            $stream.Close()
            return
        } catch {
            Start-Sleep -Milliseconds 500
        }
    }
}

function Copy-WithRetry([string]$From, [string]$To) {
    if ([string]::IsNullOrEmpty($From) -or [string]::IsNullOrEmpty($To)) { throw "invalid copy args" }
    $folder = Split-Path -Parent $To
    if ($folder -and -not (Test-Path -LiteralPath $folder)) {
        New-Item -ItemType Directory -Path $folder -Force | Out-Null
    }
    for ($i = 1; $i -le 40; $i++) {
        try {
            Copy-Item -LiteralPath $From -Destination $To -Force
            return
        } catch {
            if ($i -ge 40) { throw }
            Start-Sleep -Milliseconds 500
        }
    }
}

# Digit groups of a file name, each cut to 6 digits, at most 4, missing as 0.
function Get-NameVersion([string]$Name) {
    $groups = @([regex]::Matches($Name, "[0-9]+") | Select-Object -First 4 | ForEach-Object {
        $d = $_.Value
        if ($d.Length -gt 6) { $d = $d.Substring(0, 6) }
        [int]$d
    })
    while ($groups.Count -lt 4) { $groups += 0 }
    return $groups
}

function Compare-NameVersion($A, $B) {
    for ($i = 0; $i -lt 4; $i++) {
        if ($A[$i] -gt $B[$i]) { return 1 }
        if ($A[$i] -lt $B[$i]) { return -1 }
    }
    return 0
}

# Unpacks only entries that stay inside the folder: no rooted names, no ".."
# part, no links, at most $MaxPackageBytes declared in all. Every entry is
# checked before the first one is written.
function Expand-PackageSafely([string]$ZipPath, [string]$Folder) {
    Add-Type -AssemblyName System.IO.Compression.FileSystem
    $zip = [System.IO.Compression.ZipFile]::OpenRead($ZipPath)
    try {
        $root = [System.IO.Path]::GetFullPath($Folder).TrimEnd('\', '/') + [System.IO.Path]::DirectorySeparatorChar
        $total = [int64]0
        foreach ($entry in $zip.Entries) {
            $name = $entry.FullName
            if ([string]::IsNullOrEmpty($name) -or $name.Contains([char]0)) { throw "Unsafe entry in update zip: (empty name)" }
            if ($name.StartsWith("/") -or $name.StartsWith("\") -or $name.Contains(":")) { throw "Unsafe entry in update zip: $name" }
            foreach ($part in ($name -split '[\\/]')) { if ($part -eq "..") { throw "Unsafe entry in update zip: $name" } }
            if ((($entry.ExternalAttributes -shr 16) -band 0xF000) -eq 0xA000) { throw "Link in update zip: $name" }
            $target = [System.IO.Path]::GetFullPath((Join-Path $root $name))
            if (-not $target.StartsWith($root, [System.StringComparison]::OrdinalIgnoreCase)) { throw "Unsafe entry in update zip: $name" }
            $total += $entry.Length
            if ($total -gt $MaxPackageBytes) { throw "Update zip is larger than 1 GiB" }
        }
        New-Item -ItemType Directory -Path $root -Force | Out-Null
        foreach ($entry in $zip.Entries) {
            $target = [System.IO.Path]::GetFullPath((Join-Path $root $entry.FullName))
            if ($entry.FullName.EndsWith("/") -or $entry.FullName.EndsWith("\")) {
                New-Item -ItemType Directory -Path $target -Force | Out-Null
                continue
            }
            New-Item -ItemType Directory -Path (Split-Path -Parent $target) -Force | Out-Null
            [System.IO.Compression.ZipFileExtensions]::ExtractToFile($entry, $target, $true)
        }
    } finally {
        $zip.Dispose()
    }
}

$extractDir = Join-Path (Split-Path -Parent $SourcePath) "extract"

try {
    Write-Log ("Updater started. RhinoPid=" + $RhinoPid)
    try {
        Wait-Process -Id $RhinoPid -ErrorAction Stop
    } catch {
        Write-Log ("Wait-Process: " + $_.Exception.Message)
    }
    Start-Sleep -Milliseconds 600
    Write-Log "Rhino exited. Applying update..."

    $destLeaf = (Split-Path -Leaf $DestPath).ToLowerInvariant()
    if ($destLeaf -eq "rhino.exe") { throw "Refusing to overwrite Rhino.exe" }
    if ([System.IO.Path]::GetExtension($DestPath).ToLowerInvariant() -ne "@EXT@") { throw "Refusing to overwrite non-@EXT@ DestPath" }
    $destDir = Split-Path -Parent $DestPath
    if (-not (Test-Path -LiteralPath $destDir)) { New-Item -ItemType Directory -Path $destDir -Force | Out-Null }

    if ([System.IO.Path]::GetExtension($SourcePath).ToLowerInvariant() -eq ".zip") {
        Wait-FileUnlocked $DestPath
        if (Test-Path -LiteralPath $extractDir) {
            try { Remove-Item -LiteralPath $extractDir -Recurse -Force } catch { }
        }
        Expand-PackageSafely $SourcePath $extractDir

        $root = $extractDir
        $items = @(Get-ChildItem -LiteralPath $extractDir -Force)
        if ($items.Count -eq 1 -and $items[0].PSIsContainer) { $root = $items[0].FullName }

        $plugin = $null
        $pluginVersion = $null
        foreach ($file in @(Get-ChildItem -LiteralPath $root -File -Force)) {
            if ($file.Extension.ToLowerInvariant() -ne "@EXT@") { continue }
            if (-not $file.Name.StartsWith("Vorlane", [System.StringComparison]::OrdinalIgnoreCase)) { continue }
            $version = Get-NameVersion $file.BaseName
            if ($plugin -eq $null -or (Compare-NameVersion $version $pluginVersion) -gt 0) {
                $plugin = $file
                $pluginVersion = $version
            }
        }

        $runtime = Join-Path $root "RAZaza"
        if (-not (Test-Path -LiteralPath $runtime -PathType Container)) {
            $found = Get-ChildItem -LiteralPath $root -Directory -Recurse -Force |
                Where-Object { $_.Name -ieq "RAZaza" } | Select-Object -First 1
            if ($found -eq $null) { throw "RAZaza folder not found in update zip" }
            $runtime = $found.FullName
        }
        # Nothing installed is touched before the package is known to be whole.
        if ($plugin -eq $null) { throw "Vorlane @EXT@ not found in update zip" }

        $destRuntime = Join-Path $destDir "RAZaza"
        $curves = Join-Path $destRuntime "Animation curve"
        $curvesBackup = Join-Path $destRuntime "Animation curve B"
        if (Test-Path -LiteralPath $curves -PathType Container) {
            try {
                New-Item -ItemType Directory -Path $curvesBackup -Force | Out-Null
                Copy-Item -Path (Join-Path $curves "*") -Destination $curvesBackup -Recurse -Force
            } catch { }
            try { Remove-Item -LiteralPath $curves -Recurse -Force } catch { }
        }
        if (-not (Test-Path -LiteralPath $destRuntime)) { New-Item -ItemType Directory -Path $destRuntime -Force | Out-Null }
        foreach ($item in @(Get-ChildItem -LiteralPath $destRuntime -Force)) {
            if ($item.Name -ieq "Animation curve B") { continue }
            try { Remove-Item -LiteralPath $item.FullName -Recurse -Force } catch { }
        }

        if (Test-Path -LiteralPath $DestPath) {
            try { Copy-Item -LiteralPath $DestPath -Destination ($DestPath + ".bak") -Force } catch { }
        }

        Wait-FileUnlocked $DestPath
        Copy-WithRetry $plugin.FullName $DestPath

        $runtimeFull = [System.IO.Path]::GetFullPath($runtime).TrimEnd('\', '/')
        foreach ($file in @(Get-ChildItem -LiteralPath $runtime -File -Recurse -Force)) {
            $relative = $file.FullName.Substring($runtimeFull.Length + 1)
            if ($relative -match '^(?i)Animation curve B[\\/]') { continue }
            Copy-WithRetry $file.FullName (Join-Path $destRuntime $relative)
        }
        Write-Log ("Zip update applied. DestDir=" + $destDir)
    } else {
        if (Test-Path -LiteralPath $DestPath) {
            try { Copy-Item -LiteralPath $DestPath -Destination ($DestPath + ".bak") -Force } catch { }
        }
        Wait-FileUnlocked $DestPath
        Copy-WithRetry $SourcePath $DestPath
        Write-Log ("Copy complete. Dest=" + $DestPath)
    }

    try {
        $marker = @{ expected_version = $ExpectedVersion; time = (Get-Date -Format "yyyy-MM-ddTHH:mm:ss") }
        $json = "{""expected_version"":" + (ConvertTo-Json $marker.expected_version -Compress) +
            ",""time"":" + (ConvertTo-Json $marker.time -Compress) + "}"
        [System.IO.File]::WriteAllText($MarkerPath, $json, (New-Object System.Text.UTF8Encoding($false)))
    } catch { }
    try { Remove-Item -LiteralPath $SourcePath -Force } catch { }
    try { if (Test-Path -LiteralPath $extractDir) { Remove-Item -LiteralPath $extractDir -Recurse -Force } } catch { }
} catch {
    Write-Log ($_ | Out-String)
    try {
        Add-Type -AssemblyName System.Windows.Forms
        [System.Windows.Forms.MessageBox]::Show(("Vorlane update failed. Please check the log:`r`n" + $LogPath),
            "Vorlane Update", [System.Windows.Forms.MessageBoxButtons]::OK,
            [System.Windows.Forms.MessageBoxIcon]::Error) | Out-Null
    } catch { }
}
)PS1";

}  // namespace

// Builds the text anew on each call and keeps no state between calls. The caller must write the
// result as raw bytes, since a text-mode stream would expand each line feed again and give CR CR
// LF. Two waits in the script differ in how they end: Wait-FileUnlocked gives up silently after 60
// tries, about 30 seconds, and leaves the outcome to the copy that follows, while Copy-WithRetry
// rethrows on its 40th failure and so ends the update.
std::string UpdateInstallerScriptText() {
  // Must match the template's spelling exactly. A marker left unreplaced would make the script's
  // check of the destination's extension throw, so the update would stop before anything installed
  // is changed.
  constexpr std::string_view placeholder = "@EXT@";
  std::string text;
  // The template holds four placeholders of five characters, so 64 spare bytes cover an extension
  // of up to 21 characters, 4 * (21 - 5) = 64, without a reallocation.
  text.reserve(kScriptTemplate.size() + 64);
  // Offset in the template of the first character not yet copied; everything before it is already
  // in the text, either as it stood or replaced.
  std::size_t from = 0;
  // The search runs over the template and not over the text being built, so inserted characters
  // are never scanned again. For a template "a@EXT@b" the first hit is at 1: "a" and the extension
  // are appended, from becomes 6, the next search finds nothing and "b" is left for the append
  // after the loop.
  for (std::size_t at = kScriptTemplate.find(placeholder); at != std::string_view::npos;
       at = kScriptTemplate.find(placeholder, from)) {
    // Copies the stretch between the last placeholder and this one; the length is zero, and
    // nothing is added, when the two touch.
    text.append(kScriptTemplate.substr(from, at - from));
    // The value lands inside double-quoted PowerShell strings, so it must not contain a quote, a
    // dollar sign or a backtick. It needs its leading dot, because the script compares it with
    // GetExtension and the Extension property, which both return the dot.
    text += kPluginFileExtension;
    // Stepping over the whole placeholder keeps its characters out of the output and moves the
    // search forward, so the loop ends.
    from = at + placeholder.size();
  }
  // The rest after the last placeholder is most of the installing part: the backups, the copies,
  // the marker and the outer catch. Without this append the script would end inside an open block
  // and PowerShell would not parse it. The offset is at most the template's size, which substr
  // accepts and answers with an empty view.
  text.append(kScriptTemplate.substr(from));
  // The script is a Windows text file.
  std::string crlf;
  // Leaves room for one added carriage return per 32 characters, for example 100 for a text of
  // 3200. Shorter lines on average would only cost a reallocation, as the string still grows by
  // itself.
  crlf.reserve(text.size() + text.size() / 32);
  // Runs after the substitution so that the whole text, inserted extension included, goes through
  // one conversion. Working byte by byte is enough because the text is ASCII.
  for (const char c : text) {
    // A raw string literal holds its line breaks as a single '\n', so each one gets its '\r' here.
    // There is no look at the character before, so a template that already held a carriage return
    // would end up with two. The `r`n sequences in the script are backtick escapes made of
    // ordinary characters and pass through unchanged.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}
