#!/usr/bin/perl
# What a run of Varlosk on a plain CR LF document must give, worked out independently of the
# program: writes the expected ODD.TXT, EVEN.TXT and transcript (standard output redirected)
# into <directory>, and prints the expected exit status.
# Usage: expected_split.pl <document> <name as typed> <banner notice> <directory>
use strict;
use warnings;

my ($document, $name, $notice, $directory) = @ARGV;
open(my $in, '<:raw', $document) or die "cannot read $document: $!\n";
my $bytes = do { local $/; <$in> };
close $in;

# This reckoning knows CR LF line ends only; anything else is not a plain CR LF document.
die "$document holds a NUL or a Ctrl-Z\n" if $bytes =~ /[\0\x1a]/;
die "$document has a line end other than CR LF\n" if $bytes =~ /\r(?!\n)|(?<!\r)\n/;

my @lines = split /\r\n/, $bytes;    # a last line without CR LF is a line all the same
my @page_files = ('', '');
my $next = 0;
my $pairs = 0;
my $status = 0;
PAIRS: while (1) {
  $pairs++;
  for my $parity (0, 1) {
    while (1) {
      if ($next == @lines) {
        $status = 62;
        last PAIRS;
      }
      my $line = $lines[$next++];
      $page_files[$parity] .= substr($line, 0, 80) . "\r\n";
      last if $line =~ /\f/;
    }
  }
  last if $next == @lines;
}

# Redirected output: the console's line width is 80, and an item that does not fit ends the
# line first.
my $width = 80;
my $transcript = '';
my $column = 0;
my $print_item = sub {
  my ($item) = @_;
  if ($column > 0 && length($item) > $width - $column) {
    $transcript .= "\r\n";
    $column = 0;
  }
  $transcript .= $item;
  $column += length($item);
};
my $print_line = sub {
  $print_item->($_[0]);
  $transcript .= "\r\n";
  $column = 0;
};
$print_line->($_) for (' ', 'Varlosk', $notice, ' ');
$print_item->('Now processing ');
$print_line->(uc $name);
$print_line->(' ');
$print_item->('.') for 1 .. $pairs;
if ($status == 0) {
  $print_line->($_) for (' ', 'Thank you.', ' ');
} else {
  $transcript .= "\r\nInput past end of file in module VARLOSK  at address ????:????\r\n";
}

for (['ODD.TXT', $page_files[0]], ['EVEN.TXT', $page_files[1]], ['transcript', $transcript]) {
  my ($file, $content) = @$_;
  open(my $out, '>:raw', "$directory/$file") or die "cannot write $directory/$file: $!\n";
  print $out $content;
  close $out;
}
print "$status\n";
