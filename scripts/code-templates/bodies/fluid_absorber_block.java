package {{PACKAGE}};

import java.util.Locale;
import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.tags.FluidTags;
import net.minecraft.world.level.block.Blocks;
import net.minecraft.world.level.block.LiquidBlock;
import net.minecraft.world.level.block.state.BlockState;
import net.minecraft.world.level.block.state.properties.BlockStateProperties;
import net.minecraft.world.level.material.FluidState;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.level.BlockEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static boolean absorbs(FluidState fluid) {
        String choice = {{FLUIDTYPE}}.trim().toLowerCase(Locale.ROOT);
        boolean water = fluid.is(FluidTags.WATER);
        boolean lava = fluid.is(FluidTags.LAVA);
        return switch (choice) {
            case "water" -> water;
            case "lava" -> lava;
            case "all" -> water || lava;
            default -> false;
        };
    }

    @SubscribeEvent
    public static void onBlockPlaced(BlockEvent.EntityPlaceEvent event) {
        if (!(event.getLevel() instanceof ServerLevel serverLevel)) {
            return;
        }
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(event.getPlacedBlock().getBlock());
        if (!blockKey.toString().equals({{BLOCK}})) {
            return;
        }
        BlockPos center = event.getPos();
        int radius = {{RADIUS}};
        int removed = 0;
        for (BlockPos pos : BlockPos.betweenClosed(center.offset(-radius, -radius, -radius), center.offset(radius, radius, radius))) {
            BlockState state = serverLevel.getBlockState(pos);
            if (!absorbs(state.getFluidState())) {
                continue;
            }
            if (state.getBlock() instanceof LiquidBlock) {
                serverLevel.setBlock(pos, Blocks.AIR.defaultBlockState(), 3);
                removed++;
            } else if (state.hasProperty(BlockStateProperties.WATERLOGGED)) {
                serverLevel.setBlock(pos, state.setValue(BlockStateProperties.WATERLOGGED, false), 3);
                removed++;
            }
        }
        if (removed > 0) {
            serverLevel.playSound(null, center, SoundEvents.SPONGE_ABSORB, SoundSource.BLOCKS, 1.0F, 1.0F);
        }
    }
}
