#!/usr/bin/perl
# The same split as a perl script: CR LF lines, pages ended by the first line that holds a
# form feed, odd pages to ODD.TXT and even pages to EVEN.TXT, each line cut to 80
# characters and ended with CR LF.
use strict;
use warnings;

$/ = "\r\n";
$\ = "\r\n";
my $name = shift @ARGV // die "usage: split.pl DOCUMENT\n";
open(my $document, '<:raw', $name) or die "$name: $!";
open(my $odd, '>:raw', 'ODD.TXT') or die "ODD.TXT: $!";
open(my $even, '>:raw', 'EVEN.TXT') or die "EVEN.TXT: $!";
my ($page, $other) = ($odd, $even);
while (my $line = <$document>) {
  chomp $line;
  print {$page} substr($line, 0, 80);
  ($page, $other) = ($other, $page) if index($line, "\f") >= 0;
}
close($odd) or die "ODD.TXT: $!";
close($even) or die "EVEN.TXT: $!";
