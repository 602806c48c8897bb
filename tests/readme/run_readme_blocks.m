% RUN_README_BLOCKS  Run every ```matlab code block of a page (README.md, docs/*.md) in octave-cli.
%
%   run_readme_blocks(readme, moduleDir, sourceRoot, workRoot, octave)
%
% The convention, for whoever writes the README or a page of docs/:
%
% * Every block fenced with ```matlab is run, in the order of the page,
%   each in a fresh octave-cli process: a block must define every variable
%   it uses (write blocks self-contained; the shell blocks, ```sh, are never
%   run).
% * A block that cannot run here (MATLAB only, such as fmincon, or one that
%   builds into the source tree) is skipped when the nearest non-blank line
%   before its fence is an HTML comment that starts with "readme-run: skip":
%
%     <!-- readme-run: skip (MATLAB only: fmincon) -->
%     ```matlab
%
%   The comment is invisible on the rendered page; say why in it.
% * Each block runs from workRoot, a stand-in for the project folder: every
%   top-level entry of sourceRoot is linked there (gateway/ copied, so that
%   nothing is built into the sources), and build/module is the module under
%   test, so `addpath build/module` and `addpath toolbox` in a block find
%   what this build made.  The module and toolbox/ are also on the path
%   from the start, as in a session where the user has added them.
%
% A block fails when octave-cli exits non-zero (any error).  Every failure
% is printed with the block's first line number in the page and its
% output; the run ends with an error when any block failed, or when the
% page has no block to run at all.
function run_readme_blocks(readme, moduleDir, sourceRoot, workRoot, octave)
  text = fileread(readme);
  lines = regexp(text, '\r?\n', 'split');
  blocks = find_blocks(lines);
  prepare_work_root(workRoot, sourceRoot, moduleDir);
  [~, page, extension] = fileparts(readme);
  page = [page, extension];

  failed = 0;
  ran = 0;
  for k = 1:numel(blocks)
    b = blocks(k);
    if (b.skip)
      fprintf('block %d (%s line %d): skipped: %s\n', k, page, b.line, b.reason);
      continue;
    end
    file = fullfile(workRoot, sprintf('%s_block_%02d.m', regexprep(lower(page), '\W', '_'), k));
    handle = fopen(file, 'w');
    fprintf(handle, '%s\n', b.code{:});
    fclose(handle);
    command = sprintf(['cd %s && %s %s --no-history --no-window-system --norc --path %s --path %s ', ...
                       '--eval "source(''%s'')" 2>&1'], ...
                      quoted(workRoot), timeout_prefix(), quoted(octave), quoted(moduleDir), ...
                      quoted(fullfile(sourceRoot, 'toolbox')), file);
    started = tic;
    [status, output] = system(command);
    ran = ran + 1;
    if (status == 0)
      fprintf('block %d (%s line %d): ran in %.1f s\n', k, page, b.line, toc(started));
      fprintf('%s', indented(output));
    else
      failed = failed + 1;
      fprintf('block %d (%s line %d): FAILED (exit %d)\n', k, page, b.line, status);
      fprintf('---- code ----\n%s\n---- output ----\n%s\n--------------\n', strjoin(b.code, sprintf('\n')), output);
    end
  end
  fprintf('%d of %d ```matlab blocks run, %d skipped, %d failed\n', ran, numel(blocks), numel(blocks) - ran, failed);
  if (failed > 0)
    error('run_readme_blocks: %d block(s) of %s failed', failed, page);
  end
  if (ran == 0)
    error('run_readme_blocks: %s has no ```matlab block to run', readme);
  end
end

function blocks = find_blocks(lines)
  blocks = struct('line', {}, 'code', {}, 'skip', {}, 'reason', {});
  k = 1;
  while (k <= numel(lines))
    opening = regexp(lines{k}, '^\s*```\s*matlab(\s.*)?$', 'once');
    if (isempty(opening))
      k = k + 1;
      continue;
    end
    [skip, reason] = skip_marker(lines, k);
    first = k + 1;
    k = first;
    while (k <= numel(lines) && isempty(regexp(lines{k}, '^\s*```\s*$', 'once')))
      k = k + 1;
    end
    if (k > numel(lines))
      error('run_readme_blocks: the ```matlab block at line %d is never closed', first - 1);
    end
    blocks(end+1) = struct('line', first - 1, 'code', {lines(first:k-1)}, 'skip', skip, 'reason', reason); %#ok<AGROW>
    k = k + 1;
  end
end

% The nearest non-blank line before the fence at line k.
function [skip, reason] = skip_marker(lines, k)
  skip = false;
  reason = '';
  j = k - 1;
  while (j >= 1 && isempty(strtrim(lines{j})))
    j = j - 1;
  end
  if (j < 1)
    return;
  end
  found = regexp(strtrim(lines{j}), '^<!--\s*readme-run:\s*skip\s*(.*?)\s*-->$', 'tokens', 'once');
  if (~isempty(found))
    skip = true;
    reason = found{1};
    if (isempty(reason))
      reason = '(no reason given)';
    end
  end
end

% workRoot: the project's top-level entries as links (rm -rf never follows
% them), gateway/ as a copy, build/module the module under test.
function prepare_work_root(workRoot, sourceRoot, moduleDir)
  run_shell(sprintf('rm -rf %s && mkdir -p %s/build', quoted(workRoot), quoted(workRoot)));
  entries = dir(sourceRoot);
  for k = 1:numel(entries)
    name = entries(k).name;
    if (any(strcmp(name, {'.', '..', '.git', 'build'})) || strncmp(name, 'build-', 6))
      continue;
    end
    source = fullfile(sourceRoot, name);
    target = fullfile(workRoot, name);
    if (strcmp(name, 'gateway'))
      run_shell(sprintf('cp -R %s %s', quoted(source), quoted(target)));
    else
      run_shell(sprintf('ln -s %s %s', quoted(source), quoted(target)));
    end
  end
  run_shell(sprintf('ln -s %s %s', quoted(moduleDir), quoted(fullfile(workRoot, 'build', 'module'))));
end

function run_shell(command)
  [status, output] = system(command);
  if (status ~= 0)
    error('run_readme_blocks: "%s" failed: %s', command, output);
  end
end

function text = timeout_prefix()
  % Ten minutes a block at most, where coreutils' timeout is there.
  text = '';
  if (system('command -v timeout >/dev/null 2>&1') == 0)
    text = 'timeout 600';
  end
end

function text = indented(output)
  text = '';
  if (~isempty(output))
    output = regexprep(output, '\n$', '');
    text = ['    ', strrep(output, sprintf('\n'), sprintf('\n    ')), sprintf('\n')];
  end
end

function text = quoted(path)
  text = ['''', strrep(path, '''', '''\'''''), ''''];
end
