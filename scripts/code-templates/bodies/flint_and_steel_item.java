package {{PACKAGE}};

import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvent;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.Level;
import net.minecraft.world.level.block.Blocks;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickBlock(PlayerInteractEvent.RightClickBlock event) {
        Player player = event.getEntity();
        Level level = event.getLevel();
        ItemStack stack = event.getItemStack();
        BlockPos clicked = event.getPos();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(level.getBlockState(clicked).getBlock());
        if (!({{TARGETBLOCKS}})) {
            return;
        }
        BlockPos firePos = clicked.relative(event.getHitVec().getDirection());
        if (!level.getBlockState(firePos).isAir()) {
            return;
        }
        if (level instanceof ServerLevel serverLevel) {
            serverLevel.setBlock(firePos, Blocks.FIRE.defaultBlockState(), 3);
            int durability = {{DURABILITY}};
            if (durability > 0) {
                stack.hurtAndBreak(durability, player, LivingEntity.getSlotForHand(event.getHand()));
            }
            SoundEvent sound = @regGet(BuiltInRegistries.SOUND_EVENT, ResourceLocation.parse({{SOUND}}));
            if (sound != null) {
                serverLevel.playSound(null, firePos, sound, SoundSource.BLOCKS, 1.0F, 1.0F);
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
